/*
 * Tests SymSpell::Lookup on small dictionaries staged and committed through a SuggestionStage. The
 * cases cover the distance argument, the three verbosities, result order, ties, words listed
 * twice, words listed by deletes but unknown to the index, short and empty input, and
 * DeleteInSuggestionPrefix. A differential suite then builds an index from a random or system word
 * list. For every query and every distance up to the index maximum, it compares the (term,
 * distance) pairs from Verbosity::All with a brute-force scan that uses a plain optimal string
 * alignment distance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "spelling/spelling.h"

namespace veltrio {

// Lets gtest print a SuggestItem as (term, distance, count) in failure messages; it sits in the
// type's namespace, outside the anonymous one, so argument-dependent lookup finds it.
void PrintTo(const SuggestItem& item, std::ostream* os) {
  *os << "(" << item.term << ", " << item.distance << ", " << item.count << ")";
}

namespace {

using Items = std::vector<SuggestItem>;

// An index of maximum distance 2 and prefix length 3, filled through a
// staging store.
class LookupTest : public ::testing::Test {
 protected:
  // Adds through the shared stage, so deletes find nothing until Commit runs.
  void Add(const std::string& word, int64_t count) {
    index.CreateDictionaryEntry(word, count, &stage);
  }
  void Commit() { index.CommitStaged(&stage); }

  SymSpell index{0, 2, 3, 1, 5};
  SuggestionStage stage;
};

// A distance above the index maximum of 2 throws. Leaving the distance out uses the maximum, so
// wxrd is still found at distance 1.
TEST_F(LookupTest, RejectsDistanceAboveTheIndexMaximum) {
  Add("word", 1);
  Commit();
  try {
    index.Lookup("word", Verbosity::All, 3);
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "maxEditDistance");
  }
  EXPECT_EQ(index.Lookup("word", Verbosity::All, 2), (Items{{"word", 0, 1}}));
  EXPECT_EQ(index.Lookup("wxrd", Verbosity::Top), (Items{{"word", 1, 1}}));  // index maximum
}

// abcdef is 3 bytes longer than the longest word, beyond distance 2, so nothing comes back. Asking
// for the unknown entry yields the input itself with distance 2 + 1 and count 0. abcde is only 2
// longer and finds abc.
TEST_F(LookupTest, InputFarLongerThanAnyWord) {
  Add("abc", 1);
  Commit();
  EXPECT_TRUE(index.Lookup("abcdef", Verbosity::All, 2).empty());
  EXPECT_EQ(index.Lookup("abcdef", Verbosity::All, 2, true), (Items{{"abcdef", 3, 0}}));
  EXPECT_EQ(index.Lookup("abcde", Verbosity::All, 2), (Items{{"abc", 2, 1}}));
}

// With distance 0 the unknown entry gets distance 1, one more than the distance asked for.
TEST_F(LookupTest, DistanceZeroGivesTheExactMatchOnly) {
  Add("abc", 4);
  Add("abd", 1);
  Commit();
  EXPECT_EQ(index.Lookup("abc", Verbosity::All, 0), (Items{{"abc", 0, 4}}));
  EXPECT_TRUE(index.Lookup("abx", Verbosity::All, 0).empty());
  EXPECT_EQ(index.Lookup("abx", Verbosity::All, 0, true), (Items{{"abx", 1, 0}}));
}

TEST_F(LookupTest, DictionaryWordByVerbosity) {
  Add("PAN", 2);
  Add("PAM", 1);
  Add("PANE", 7);
  Commit();
  // Top and Closest stop at the exact match. All goes on to distance 1 and orders equal distances
  // by count, PANE (7) before PAM (1).
  EXPECT_EQ(index.Lookup("PAN", Verbosity::Top, 1), (Items{{"PAN", 0, 2}}));
  EXPECT_EQ(index.Lookup("PAN", Verbosity::Closest, 1), (Items{{"PAN", 0, 2}}));
  EXPECT_EQ(index.Lookup("PAN", Verbosity::All, 1),
            (Items{{"PAN", 0, 2}, {"PANE", 1, 7}, {"PAM", 1, 1}}));
  // A found result gets no not-found entry.
  EXPECT_EQ(index.Lookup("PAN", Verbosity::Top, 1, true), (Items{{"PAN", 0, 2}}));
}

TEST_F(LookupTest, TopPrefersHigherCount) {
  Add("PAN", 5);
  Add("PAM", 9);
  Commit();
  // Top keeps the higher count among equal distances; allowing distance 2 changes nothing, because
  // no closer word exists.
  EXPECT_EQ(index.Lookup("PAX", Verbosity::Top, 1), (Items{{"PAM", 1, 9}}));
  EXPECT_EQ(index.Lookup("PAX", Verbosity::Top, 2), (Items{{"PAM", 1, 9}}));
}

TEST(LookupTieTest, TopOnEqualCountsKeepsTheWordFoundFirst) {
  // Both words sit under the delete PA; direct adds list them in adding
  // order, a staging store lists the word staged last first.
  SymSpell direct(0, 2, 3, 1, 5);
  direct.CreateDictionaryEntry("PAN", 3, nullptr);
  direct.CreateDictionaryEntry("PAM", 3, nullptr);
  EXPECT_EQ(direct.Lookup("PAX", Verbosity::Top, 1), (Items{{"PAN", 1, 3}}));

  SymSpell staged(0, 2, 3, 1, 5);
  SuggestionStage stage;
  staged.CreateDictionaryEntry("PAN", 3, &stage);
  staged.CreateDictionaryEntry("PAM", 3, &stage);
  staged.CommitStaged(&stage);
  EXPECT_EQ(staged.Lookup("PAX", Verbosity::Top, 1), (Items{{"PAM", 1, 3}}));
}

TEST_F(LookupTest, ClosestKeepsOnlyTheSmallestDistance) {
  Add("abcd", 1);
  Add("abxd", 1);
  Add("abxy", 50);
  Commit();
  // Closest drops abxy at distance 2 despite its count of 50; All adds it after the two words at
  // distance 1.
  EXPECT_EQ(index.Lookup("abyd", Verbosity::Closest, 2), (Items{{"abcd", 1, 1}, {"abxd", 1, 1}}));
  EXPECT_EQ(index.Lookup("abyd", Verbosity::All, 2),
            (Items{{"abcd", 1, 1}, {"abxd", 1, 1}, {"abxy", 2, 50}}));
}

TEST_F(LookupTest, EqualDistanceAndCountSortByTerm) {
  Add("PAN", 1);
  Add("PAM", 1);
  Commit();
  // Equal distance and count fall back to the term, so PAM comes before PAN.
  EXPECT_EQ(index.Lookup("PAX", Verbosity::All, 1), (Items{{"PAM", 1, 1}, {"PAN", 1, 1}}));

  Items items = {{"B", 1, 1}, {"\xe9", 1, 1}, {"ABC", 1, 1},
                 {"AB", 1, 1}, {"Z", 0, 1},    {"A", 1, 2}};
  // Sorting goes by distance, then count descending, then term compared byte by byte as unsigned,
  // so AB precedes ABC and 0xE9 follows B.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items,
            (Items{{"Z", 0, 1}, {"A", 1, 2}, {"AB", 1, 1},
                   {"ABC", 1, 1}, {"B", 1, 1}, {"\xe9", 1, 1}}));
}

TEST_F(LookupTest, WordListedTwiceIsReturnedOnce) {
  Add("PAN", 1);
  Add("PAM", 1);
  Commit();
  // The second commit lists each word twice under shared deletes, yet each word appears once in
  // the result.
  Commit();
  EXPECT_EQ(index.Lookup("PAX", Verbosity::All, 2), (Items{{"PAM", 1, 1}, {"PAN", 1, 1}}));
}

// A staging store filled through one index and committed into another lists
// words the second does not know; its lookups pass them over until they are
// its own words.
TEST(LookupStrangerTest, WordsOfAnotherIndexAreNotSuggested) {
  SymSpell first(0, 2, 3, 1, 5);
  SymSpell second(0, 2, 3, 1, 5);
  SuggestionStage stage;
  first.CreateDictionaryEntry("PAN", 1, &stage);
  // The stage was filled through first but is committed into second, whose dictionary is empty, so
  // second gains delete entries for a word it does not know.
  second.CommitStaged(&stage);
  EXPECT_GT(second.EntryCount(), 0);
  EXPECT_TRUE(second.Lookup("PAX", Verbosity::All, 2).empty());
  // Once second knows PAN, the delete entries already present lead to it, with second's own count
  // of 5.
  second.CreateDictionaryEntry("PAN", 5, nullptr);
  EXPECT_EQ(second.Lookup("PAX", Verbosity::All, 2), (Items{{"PAN", 1, 5}}));
}

TEST_F(LookupTest, BeforeAnyCommitOnlyExactMatchesAreFound) {
  Add("PAN", 1);
  // With no delete table, only the input itself is checked against the words; the unknown entry
  // gets distance 2 + 1.
  EXPECT_EQ(index.Lookup("PAN", Verbosity::All, 2), (Items{{"PAN", 0, 1}}));
  EXPECT_TRUE(index.Lookup("PAX", Verbosity::All, 2).empty());
  EXPECT_EQ(index.Lookup("PAX", Verbosity::All, 2, true), (Items{{"PAX", 3, 0}}));
}

TEST_F(LookupTest, ShortWordsAndEmptyInput) {
  Add("a", 3);
  Add("bc", 2);
  Commit();
  // The empty input is within 1 of a and 2 of bc, and All sorts by distance.
  EXPECT_EQ(index.Lookup("", Verbosity::All, 2), (Items{{"a", 1, 3}, {"bc", 2, 2}}));
  EXPECT_EQ(index.Lookup("xa", Verbosity::All, 1), (Items{{"a", 1, 3}}));
  // cb reaches bc by one adjacent transposition, while a is two edits away.
  EXPECT_EQ(index.Lookup("cb", Verbosity::All, 2), (Items{{"bc", 1, 2}, {"a", 2, 3}}));
  // Negative distances find at most the exact match.
  EXPECT_TRUE(index.Lookup("x", Verbosity::Top, -4).empty());
  // The unknown entry still adds one to the requested distance, giving INT32_MIN + 1.
  EXPECT_EQ(index.Lookup("x", Verbosity::All, INT32_MIN, true), (Items{{"x", INT32_MIN + 1, 0}}));
}

TEST_F(LookupTest, DeleteInSuggestionPrefix) {
  // Order matters: AA passes against AB while BA fails, and an empty delete passes.
  EXPECT_TRUE(index.DeleteInSuggestionPrefix("AA", 2, "AB", 2));
  EXPECT_FALSE(index.DeleteInSuggestionPrefix("BA", 2, "AB", 2));
  EXPECT_TRUE(index.DeleteInSuggestionPrefix("", 0, "AB", 2));
  EXPECT_FALSE(index.DeleteInSuggestionPrefix("D", 1, "ABCD", 4));  // beyond the prefix
  // Lengths beyond the texts are cut to them.
  EXPECT_TRUE(index.DeleteInSuggestionPrefix("A", 9, "AB", 9));
  // A negative delete length leaves nothing to check, so even an empty suggestion passes.
  EXPECT_TRUE(index.DeleteInSuggestionPrefix("A", -1, "", 0));
}

// ---- differential test against a scan of the whole dictionary ----------

// Plain full-matrix optimal string alignment, independent of the
// calculators under test; the matrix is kept between calls.
class ReferenceOsa {
 public:
  // Fills an (n+1) by (m+1) table, stored by rows of width w. Each cell is the cheapest of
  // deletion, insertion and substitution, or an adjacent transposition when the last two bytes are
  // swapped, and the answer is the bottom-right cell. For cb and bc the transposition gives 1
  // instead of 2.
  int operator()(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size(), w = m + 1;
    d_.resize((n + 1) * w);
    auto at = [&](size_t i, size_t j) -> int& { return d_[i * w + j]; };
    for (size_t i = 0; i <= n; ++i) at(i, 0) = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) at(0, j) = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
      for (size_t j = 1; j <= m; ++j) {
        const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
        at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
    return at(n, m);
  }

 private:
  // Reused across calls; every cell a call reads is rewritten first, so leftovers from a longer
  // pair do no harm.
  std::vector<int> d_;
};

using Found = std::set<std::pair<std::string, int>>;

// Makes edits random insertions, deletions, substitutions or adjacent swaps at random positions.
// An empty string always gets an insertion, and positions are clamped to the string. A swap on
// fewer than two bytes does nothing, so the result can be closer to its base than the edit count
// suggests.
std::string Mutate(std::mt19937& rng, std::string s, const std::string& alphabet, int edits) {
  std::uniform_int_distribution<size_t> pickLetter(0, alphabet.size() - 1);
  for (int e = 0; e < edits; ++e) {
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const size_t pos = std::uniform_int_distribution<size_t>(0, s.size())(rng);
    if (kind == 0 || s.empty()) {
      s.insert(pos, 1, alphabet[pickLetter(rng)]);
    } else if (kind == 1) {
      s.erase(std::min(pos, s.size() - 1), 1);
    } else if (kind == 2) {
      s[std::min(pos, s.size() - 1)] = alphabet[pickLetter(rng)];
    } else if (s.size() >= 2) {
      const size_t p = std::min(pos, s.size() - 2);
      std::swap(s[p], s[p + 1]);
    }
  }
  return s;
}

struct DifferentialCase {
  int32_t maxDistance;
  int32_t prefixLength;
};

void PrintTo(const DifferentialCase& c, std::ostream* os) {
  *os << "max " << c.maxDistance << ", prefix " << c.prefixLength;
}

class LookupDifferentialTest : public ::testing::TestWithParam<DifferentialCase> {
 protected:
  // Runs queries of every distance up to the index maximum and reports each
  // (query, distance) whose result differs from the scan.
  void Check(const std::vector<std::string>& words, const std::vector<std::string>& queries) {
    // Builds the index at the parameter's distance and prefix, sized to the word count, with
    // threshold 1 so every word added at count 1 is accepted.
    const auto [maxDistance, prefixLength] = GetParam();
    SymSpell index(static_cast<int32_t>(words.size()), maxDistance, prefixLength, 1, 5);
    SuggestionStage stage;
    for (const std::string& w : words) index.CreateDictionaryEntry(w, 1, &stage);
    index.CommitStaged(&stage);
    ReferenceOsa osa;
    for (const std::string& q : queries) {
      // Every word within the index maximum, with its distance.
      Found scanned;
      // Skips words whose length gap already exceeds the maximum, since the distance is never
      // smaller than the gap; the rest are measured in full.
      for (const std::string& w : words) {
        const int lengthGap = static_cast<int>(w.size()) - static_cast<int>(q.size());
        if (std::abs(lengthGap) > maxDistance) continue;
        const int d = osa(q, w);
        if (d <= maxDistance) scanned.emplace(w, d);
      }
      // The scan runs once at the maximum and is filtered for each smaller distance, so a word
      // must come back at every distance from its own up.
      for (int d = 0; d <= maxDistance; ++d) {
        Found got;
        for (const SuggestItem& item : index.Lookup(q, Verbosity::All, d))
          got.emplace(item.term, item.distance);
        Found expected;
        for (const auto& hit : scanned)
          if (hit.second <= d) expected.insert(hit);
        ASSERT_EQ(got, expected) << "query \"" << q << "\" distance " << d;
      }
    }
  }
};

TEST_P(LookupDifferentialTest, SmallAlphabetDictionary) {
  // Short words over four letters, a blank and a byte above 0x7F: many near
  // neighbours, shared deletes and colliding hashes.
  const std::string alphabet = "abc \xe9";
  // Seeds depend on the parameters, so each instance gets its own dictionary. Queries take 1 to 3
  // edits, so some lie beyond the smaller maxima and must match the scan even when it is empty.
  std::mt19937 rng(1234 + GetParam().maxDistance * 10 + GetParam().prefixLength);
  std::set<std::string> unique;
  while (unique.size() < 1500) {
    const size_t len = std::uniform_int_distribution<size_t>(1, 10)(rng);
    std::string w(len, 'a');
    for (char& c : w) c = alphabet[std::uniform_int_distribution<size_t>(0, 4)(rng)];
    unique.insert(w);
  }
  const std::vector<std::string> words(unique.begin(), unique.end());
  std::vector<std::string> queries;
  for (int i = 0; i < 1200; ++i) {
    const size_t pick = std::uniform_int_distribution<size_t>(0, words.size() - 1)(rng);
    const std::string& base = words[pick];
    queries.push_back(Mutate(rng, base, alphabet, 1 + i % 3));
  }
  Check(words, queries);
}

TEST_P(LookupDifferentialTest, EnglishWordList) {
  std::ifstream in("/usr/share/dict/american-english");
  // Skipped rather than failed where the system word list is absent.
  if (!in) GTEST_SKIP() << "word list not installed";
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::mt19937 rng(99 + GetParam().maxDistance * 10 + GetParam().prefixLength);
  std::shuffle(all.begin(), all.end(), rng);
  // The shuffled list is cut to at most 4000 words, which bounds the scan per query; queries get 1
  // or 2 edits over lowercase letters and the apostrophe.
  all.resize(std::min<size_t>(all.size(), 4000));
  std::vector<std::string> queries;
  for (int i = 0; i < 800; ++i) {
    const std::string& base = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
    queries.push_back(Mutate(rng, base, "abcdefghijklmnopqrstuvwxyz'", 1 + i % 2));
  }
  Check(all, queries);
}

// Every case keeps the prefix longer than the maximum distance, as the constructor requires.
INSTANTIATE_TEST_SUITE_P(Parameters, LookupDifferentialTest,
                         ::testing::Values(DifferentialCase{1, 3}, DifferentialCase{2, 3},
                                           DifferentialCase{2, 7}, DifferentialCase{3, 5}),
                         [](const auto& info) {
                           // Names each instance like max2_prefix3, since gtest names may hold
                           // only letters, digits and underscores.
                           return "max" + std::to_string(info.param.maxDistance) + "_prefix" +
                                  std::to_string(info.param.prefixLength);
                         });

}  // namespace
}  // namespace veltrio
