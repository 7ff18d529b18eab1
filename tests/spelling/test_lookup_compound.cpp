/*
 * Tests LookupCompound, which corrects a whole line as one suggestion: words are found, corrected
 * or kept, and joined by single blanks. The distance covers every change to the input, and the
 * count is N times the product of each part's share of N. The fixture builds a two-word dictionary
 * by staging and committing entries. A bigram file lets a run-together word be split. Further
 * tests cover LoadBigramDictionary parsing, its printed conversion errors and BigramCountMin.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "spelling/spelling.h"

namespace veltrio {

// Defined in veltrio so that gtest finds it by argument-dependent lookup and prints SuggestItem
// values in failure messages.
void PrintTo(const SuggestItem& item, std::ostream* os) {
  *os << "(" << item.term << ", " << item.distance << ", " << item.count << ")";
}

namespace {

using Pairs = std::map<std::string, int64_t>;

// Equals the count reported for a line without words, and is the divisor LineCount uses.
constexpr double N = 1024908267229.0;
const std::string kData = std::string(VELTRIO_SOURCE_DIR) + "/tests/spelling/data/";
const char* const kWordList = "/usr/share/dict/american-english";

// The count of a line whose parts have the given counts.
int64_t LineCount(std::initializer_list<int64_t> counts) {
  double p = N;
  for (int64_t c : counts) p *= static_cast<double>(c) / N;
  return static_cast<int64_t>(p);
}

// Dictionary the (1000) and cat (500), maximum distance 2, prefix length 3.
class CompoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Add("the", 1000);
    Add("cat", 500);
  }
  // Stages one entry, commits it, then clears the stage so the next Add does not commit it again.
  void Add(const std::string& word, int64_t count) {
    index.CreateDictionaryEntry(word, count, &stage);
    index.CommitStaged(&stage);
    stage.Clear();
  }
  // A compound lookup must give exactly one suggestion. The default item is returned only so that
  // a failure does not index an empty vector.
  SuggestItem Compound(const std::string& input) {
    const std::vector<SuggestItem> result = index.LookupCompound(input);
    EXPECT_EQ(result.size(), 1u);
    return result.empty() ? SuggestItem() : result[0];
  }
  bool LoadBigrams(const std::string& text) {
    std::istringstream stream(text);
    // Term index 0 with count index 2 takes the first two blank-separated fields as the key, e.g.
    // "the cat".
    return index.LoadBigramDictionary(stream, 0, 2, ' ');
  }

  SymSpell index{0, 2, 3, 1, 5};
  SuggestionStage stage;
};

TEST_F(CompoundTest, LinesWithoutWords) {
  // The distance is the true distance to the empty line.
  EXPECT_EQ(Compound(""), SuggestItem("", 0, 1024908267229));
  // ", ." needs three deletions to become the empty line.
  EXPECT_EQ(Compound(", ."), SuggestItem("", 3, 1024908267229));
}

TEST_F(CompoundTest, DictionaryWordsAreJoinedBySingleBlanks) {
  // "the, cat" deletes the comma. In "  the\tcat. " there are two leading blanks, the tab replaced
  // by a blank, the dot and the trailing blank, giving 5.
  EXPECT_EQ(Compound("the cat"), SuggestItem("the cat", 0, LineCount({1000, 500})));
  EXPECT_EQ(Compound("the, cat"), SuggestItem("the cat", 1, LineCount({1000, 500})));
  EXPECT_EQ(Compound("  the\tcat. "), SuggestItem("the cat", 5, LineCount({1000, 500})));
}

TEST_F(CompoundTest, WordsNothingCorrectsStayAsTheyAre) {
  // Not-found parts count 1 for one byte, 0 for longer.
  EXPECT_EQ(Compound("q"), SuggestItem("q", 0, LineCount({1})));
  EXPECT_EQ(Compound("zzzzz"), SuggestItem("zzzzz", 0, 0));
  // The comma is the only change, and the unknown 5-byte part makes the product 0.
  EXPECT_EQ(Compound("zzzzz, the cat"), SuggestItem("zzzzz the cat", 1, 0));
}

TEST_F(CompoundTest, JoinsAWordBrokenByABlank) {
  // A one-word index: removing the blank in "inf orm" gives "inform" at distance 1.
  SymSpell inform(0, 2, 3, 1, 5);
  inform.CreateDictionaryEntry("inform", 1, nullptr);
  const std::vector<SuggestItem> result = inform.LookupCompound("inf orm", 2);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], SuggestItem("inform", 1, LineCount({1})));
}

TEST_F(CompoundTest, SplitsRunTogetherWordsOnlyWithEvidence) {
  // Without a bigram the split's estimate is 0 and cannot win.
  EXPECT_EQ(Compound("thecat"), SuggestItem("thecat", 0, 0));
  ASSERT_TRUE(LoadBigrams("the cat 5\n"));
  // The pair re-splits the word: its count is raised above both words.
  EXPECT_EQ(Compound("thecat"), SuggestItem("the cat", 1, LineCount({1002})));
}

TEST_F(CompoundTest, ASplitDropsAWorseSingleCorrection) {
  Add("thecatzz", 7);  // distance 2 from thecat; the split is at 1 with count 0
  ASSERT_EQ(index.Lookup("thecat", Verbosity::Top, 2).at(0), SuggestItem("thecatzz", 2, 7));
  EXPECT_EQ(Compound("thecat"), SuggestItem("thecat", 0, 0));
}

// The maximum of 3 exceeds the index's 2 and throws. A line with no words makes no lookup, so the
// same call succeeds.
TEST_F(CompoundTest, MaximumAboveTheIndexThrowsOnlyWhenALookupIsMade) {
  try {
    index.LookupCompound("the cat", 3);
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "maxEditDistance");
  }
  EXPECT_EQ(index.LookupCompound(", .", 3).at(0).term, "");
}

TEST_F(CompoundTest, LongLines) {
  const std::string letters(1 << 20, 'q');
  EXPECT_EQ(Compound(letters), SuggestItem(letters, 0, 0));

  std::string input;
  std::string expected;
  // 200 repeats of "the, cat, " must come back as "the cat" repeated, joined by single blanks.
  for (int i = 0; i < 200; ++i) {
    input += "the, cat, ";
    expected += i == 0 ? "the cat" : " the cat";
  }
  // Two commas per pair and the trailing blank.
  EXPECT_EQ(Compound(input).term, expected);
  EXPECT_EQ(Compound(input).distance, 401);
}

class BigramLoadTest : public ::testing::Test {
 protected:
  bool Load(const std::string& text, int32_t termIndex, int32_t countIndex, char separator) {
    std::istringstream stream(text);
    return index.LoadBigramDictionary(stream, termIndex, countIndex, separator);
  }
  // Copies the bigrams into an ordered map for comparison.
  Pairs Bigrams() const { return Pairs(index.Bigrams().begin(), index.Bigrams().end()); }

  SymSpell index{0, 2, 3, 1, 5};
};

TEST_F(BigramLoadTest, ReadsPairsAndCounts) {
  struct Case {
    const char* name;
    std::string text;
    int32_t termIndex;
    int32_t countIndex;
    char separator;
    Pairs expected;
    int64_t countMin;
  };
  // A key keeps the count from its first line, but BigramCountMin also sees later duplicates (7).
  // A line too short for a count becomes a key with count 1. With no pair read, the minimum stays
  // INT64_MAX.
  const std::vector<Case> cases = {
      {"first line of a key sets its count", "the cat 500\nthe cat 7", 0, 2, ' ',
       {{"the cat", 500}}, 7},
      {"short line is a key with count 1", "hello", 0, 2, ' ', {{"hello", 1}}, 1},
      {"trailing empty line is the empty key", "the cat 5\n\n", 0, 2, ' ',
       {{"the cat", 5}, {"", 1}}, 1},
      {"tab separated pair", "the cat\t5", 0, 1, '\t', {{"the cat", 5}}, 5},
      {"count first", "9 a b\n", 1, 0, ' ', {{"a b", 9}}, 9},
      {"CRLF line end", "a b 4\r\n", 0, 2, ' ', {{"a b", 4}}, 4},
      // Lines whose fields cannot be read are skipped: no leftover count.
      {"second word beyond the line", "x a 4\n", 2, 0, ' ', {}, INT64_MAX},
      {"count beyond the line", "a b 4\n", 0, 3, ' ', {}, INT64_MAX},
      {"count beyond 64 bits", "a b 99999999999999999999\n", 0, 2, ' ', {}, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymSpell fresh(0, 2, 3, 1, 5);
    std::istringstream stream(c.text);
    // Captures stdout so that conversion messages do not reach the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fresh.LoadBigramDictionary(stream, c.termIndex, c.countIndex, c.separator),
              !c.expected.empty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Pairs(fresh.Bigrams().begin(), fresh.Bigrams().end()), c.expected);
    EXPECT_EQ(fresh.BigramCountMin(), c.countMin);
  }
}

TEST_F(BigramLoadTest, UnreadableCountsAreReportedAndSkipped) {
  testing::internal::CaptureStdout();
  // Each unreadable count is printed in this format and its line skipped, so only "red fox"
  // remains and sets the minimum to 3.
  EXPECT_TRUE(Load("a dog x\nred fox 3\nbig cat many\n", 0, 2, ' '));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot convert x to integer\nCannot convert many to integer\n");
  EXPECT_EQ(Bigrams(), (Pairs{{"red fox", 3}}));
  EXPECT_EQ(index.BigramCountMin(), 3);
}

TEST_F(BigramLoadTest, FileWithBadLines) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(index.LoadBigramDictionary(kData + "bigrams-with-bad-lines.txt", 0, 2, ' '));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot convert x to integer\n"
            "Cannot convert 99999999999999999999 to integer\n"
            "Cannot convert owl to integer\n");
  EXPECT_EQ(Bigrams(), (Pairs{{"the cat", 500}, {"red fox", 3}, {"hello", 1}}));
  EXPECT_EQ(index.BigramCountMin(), 1);
}

TEST_F(BigramLoadTest, ResultTellsWhetherThereAreBigrams) {
  // A missing file adds nothing and leaves BigramCountMin at INT64_MAX. The later empty load is
  // true because a pair is already held.
  EXPECT_FALSE(index.LoadBigramDictionary(kData + "does-not-exist.txt", 0, 2, ' '));
  EXPECT_EQ(index.BigramCountMin(), INT64_MAX);
  EXPECT_FALSE(Load("", 0, 2, ' '));
  EXPECT_TRUE(Load("a b 2", 0, 2, ' '));
  EXPECT_TRUE(Load("", 0, 2, ' '));
}

// Real text: word and pair counts of the CC0 legal code, made by
// tools/make-spelling-fixtures.sh.
TEST(CompoundRealTextTest, CorrectsDamagedSentencesOfTheText) {
  SymSpell index(0, 2, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kData + "cc0-frequencies.txt", 0, 1, '\t'));
  ASSERT_TRUE(index.LoadBigramDictionary(kData + "cc0-bigrams.txt", 0, 2, ' '));
  struct Case {
    const char* input;
    const char* expected;
    int32_t distance;
  };
  // The first line takes three single edits, and each run-together pair takes one inserted blank.
  // "Copy right" joins at 1 and "Relatd" adds 1.
  const Case cases[] = {
      {"Affirmer hreby waves the Copyrigt and Related Rights",
       "Affirmer hereby waives the Copyright and Related Rights", 3},
      {"theWork", "the Work", 1},
      {"to theextent", "to the extent", 1},
      {"Copy right and Relatd Rights", "Copyright and Related Rights", 2},
      {"irrevocablyand unconditionally", "irrevocably and unconditionally", 1},
  };
  for (const Case& c : cases) {
    const SuggestItem line = index.LookupCompound(c.input).at(0);
    EXPECT_EQ(line.term, c.expected) << c.input;
    EXPECT_EQ(line.distance, c.distance) << c.input;
  }
}

TEST(CompoundRealTextTest, WordListCorrectsAndJoins) {
  // Skips when the system word list is absent.
  if (!std::ifstream(kWordList)) GTEST_SKIP() << kWordList << " is missing (package wamerican)";
  SymSpell index(82765, 2, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kWordList, 0, 1, ' '));
  const SuggestItem line =
      index.LookupCompound("an embarassing accomodation, intern ational rythm").at(0);
  EXPECT_EQ(line.term, "an embarrassing accommodation international rhythm");
  EXPECT_EQ(line.distance, 5);  // three insertions, the comma, the blank
  EXPECT_EQ(line.count, 0);     // count 1 words: N x (1/N)^4 truncates to 0
}

}  // namespace
}  // namespace veltrio
