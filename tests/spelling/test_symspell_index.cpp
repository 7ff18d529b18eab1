/*
 * Tests the spelling index: the constructor's argument checks and defaults, the masked string
 * hash, the prefix deletes made for a word, and how CreateDictionaryEntry applies the count
 * threshold, saturates counts and fills the delete table. Entries reach the table either directly
 * or through a SuggestionStage that CommitStaged moves into the table later. The staging tests pin
 * the order of each hash's word list: direct adds append in adding order, and a commit appends its
 * words newest first after what the list already held. The last tests cover the staging store
 * alone and the ChunkArray under it, which grows and shrinks by whole chunks without moving stored
 * nodes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "spelling/spelling.h"

namespace veltrio {
namespace {

using Texts = std::vector<std::string>;

// Copies into an ordered set so that EditsPrefix results compare equal whatever order the
// unordered set iterates in.
std::set<std::string> Sorted(const std::unordered_set<std::string>& s) {
  return {s.begin(), s.end()};
}

TEST(SymSpellIndexTest, ConstructorChecksArgumentsInOrder) {
  struct Case {
    int32_t capacity, maxDistance, prefix, threshold;
    int compact;
    const char* error;  // null when accepted
  };
  // Each row makes one more argument valid than the row before, so the expected message shows the
  // order of the checks; the first row fails every check yet reports only initialCapacity. The
  // fourth row refuses prefix 2 even with a valid threshold and level, because the prefix is no
  // longer than the maximum distance of 2. Level 17 is refused, while the last row accepts 16.
  const Case cases[] = {
      {-1, -1, 0, -1, 17, "initialCapacity"},
      {0, -1, 0, -1, 17, "maxDictionaryEditDistance"},
      {0, 2, 0, -1, 17, "prefixLength"},
      {0, 2, 2, 1, 5, "prefixLength"},
      {0, 2, 3, -1, 17, "countThreshold"},
      {0, 2, 3, 1, 17, "compactLevel"},
      {82765, 2, 3, 1, 5, nullptr},
      {82765, 1, 3, 1, 5, nullptr},
      {0, 0, 1, 0, 16, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error : "accepted");
    try {
      // The level passes through uint8_t, so the int column must stay within 0..255 for a row to
      // mean what it says.
      SymSpell index(c.capacity, c.maxDistance, c.prefix, c.threshold,
                     static_cast<uint8_t>(c.compact));
      // Getting here means the arguments were accepted, which only rows with a null error allow.
      // The checks below pin a fresh index: no words or entries, distance algorithm 1 and the
      // largest int64 as the bigram minimum.
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(index.MaxDictionaryEditDistance(), c.maxDistance);
      EXPECT_EQ(index.PrefixLength(), c.prefix);
      EXPECT_EQ(index.CountThreshold(), c.threshold);
      EXPECT_EQ(index.MaxLength(), 0);
      EXPECT_EQ(index.WordCount(), 0);
      EXPECT_EQ(index.EntryCount(), 0);
      EXPECT_EQ(index.DistanceAlgorithm(), 1);
      EXPECT_EQ(index.BigramCountMin(), INT64_MAX);
    } catch (const std::invalid_argument& e) {
      // ASSERT ends the whole test, not just this row, so EXPECT_STREQ never receives a null
      // message.
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(SymSpellIndexTest, CompactMaskAndHash) {
  // All three masks fit (0xFFFFFFFF >> (3 + level)) << 2: level 0 keeps 29 bits, 16 keeps 13 and 5
  // keeps 24, and each clears the two low bits that hold the length.
  EXPECT_EQ(SymSpell(0, 2, 3, 1, 0).CompactMask(), 0x7FFFFFFCu);
  EXPECT_EQ(SymSpell(0, 2, 3, 1, 16).CompactMask(), 0x7FFCu);
  const SymSpell index(0, 2, 3, 1, 5);
  EXPECT_EQ(index.CompactMask(), 0x03FFFFFCu);
  EXPECT_EQ(static_cast<uint32_t>(index.GetstringHash("abc")), 0x0247E90Bu);
  // For the empty text the length bits are 0, and what remains is the starting value used below,
  // 0x811C9DC5, masked with 0x03FFFFFC.
  EXPECT_EQ(static_cast<uint32_t>(index.GetstringHash("")), 0x011C9DC4u);
  // The low two bits hold the length, capped at 3.
  EXPECT_EQ(index.GetstringHash("a") & 3, 1);
  EXPECT_EQ(index.GetstringHash("abcdef") & 3, 3);
  // A byte from 0x80 up is mixed in sign-extended: 0xE9 as 0xFFFFFFE9.
  const uint32_t signExtended = (0x811C9DC5u ^ 0xFFFFFFE9u) * 16777619u;
  const uint32_t plain = (0x811C9DC5u ^ 0xE9u) * 16777619u;
  EXPECT_EQ(static_cast<uint32_t>(index.GetstringHash("\xe9")), (signExtended & 0x03FFFFFCu) | 1u);
  EXPECT_NE(signExtended & 0x03FFFFFCu, plain & 0x03FFFFFCu);
}

// With maximum distance 2 and prefix length 3, a word is cut to its first three bytes and up to
// two bytes are then deleted, so ABC and ABCDE give the same seven texts. The empty text appears
// only when the cut word is no longer than the maximum distance, as for AB, A and the empty word.
TEST(SymSpellIndexTest, EditsPrefix) {
  const SymSpell index(0, 2, 3, 1, 5);
  const std::set<std::string> abc = {"ABC", "BC", "AC", "AB", "C", "B", "A"};
  EXPECT_EQ(Sorted(index.EditsPrefix("ABC")), abc);
  EXPECT_EQ(Sorted(index.EditsPrefix("ABCDE")), abc);
  EXPECT_EQ(Sorted(index.EditsPrefix("AB")), (std::set<std::string>{"AB", "B", "A", ""}));
  EXPECT_EQ(Sorted(index.EditsPrefix("A")), (std::set<std::string>{"A", ""}));
  EXPECT_EQ(Sorted(index.EditsPrefix("")), (std::set<std::string>{""}));
  // Duplicates collapse: removing either A from AAB gives AB, yet the set holds it once.
  EXPECT_EQ(Sorted(index.EditsPrefix("AAB")), (std::set<std::string>{"AAB", "AB", "AA", "A", "B"}));
  // Deleting one byte happens even with maximum distance 0.
  const SymSpell exact(0, 0, 3, 1, 5);
  // So maximum 0 still yields the three one-byte deletes, but no two-byte ones.
  EXPECT_EQ(Sorted(exact.EditsPrefix("ABC")), (std::set<std::string>{"ABC", "BC", "AC", "AB"}));
}

// The deletes recorded for a word are exactly those of EditsPrefix, for
// direct adds and for staged ones.
TEST(SymSpellIndexTest, RecordedDeletesMatchEditsPrefix) {
  // A fixed seed keeps the words repeatable, and four letters make repeated letters, and so
  // duplicate deletes, common.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(1, 9);
  std::uniform_int_distribution<int> letter(0, 3);
  // Pairs of maximum distance and prefix length, each prefix longer than its distance as the
  // constructor requires.
  const int32_t params[][2] = {{0, 1}, {1, 3}, {2, 3}, {2, 7}, {3, 5}};
  for (const auto& p : params) {
    for (int iter = 0; iter < 40; ++iter) {
      std::string word(static_cast<size_t>(len(rng)), 'a');
      for (char& c : word) c = static_cast<char>('a' + letter(rng));
      SymSpell direct(0, p[0], p[1], 1, 5);
      SymSpell staged(0, p[0], p[1], 1, 5);
      SuggestionStage stage;
      ASSERT_TRUE(direct.CreateDictionaryEntry(word, 1, nullptr));
      ASSERT_TRUE(staged.CreateDictionaryEntry(word, 1, &stage));
      staged.CommitStaged(&stage);
      std::set<int32_t> hashes;
      for (const std::string& d : direct.EditsPrefix(word)) {
        const int32_t h = direct.GetstringHash(d);
        hashes.insert(h);
        EXPECT_TRUE(direct.Deletes()->Contains(h)) << word << " / " << d;
      }
      // EntryCount counts distinct hashes, not texts, so deletes sharing a hash count once; the
      // staged index must reach the same number.
      EXPECT_EQ(direct.EntryCount(), static_cast<int32_t>(hashes.size())) << word;
      EXPECT_EQ(staged.EntryCount(), static_cast<int32_t>(hashes.size())) << word;
      // The stage keeps one node per distinct delete text, so its node count follows texts rather
      // than hashes.
      EXPECT_EQ(stage.NodeCount(), static_cast<int32_t>(direct.EditsPrefix(word).size())) << word;
    }
  }
}

TEST(SymSpellIndexTest, CountThresholds) {
  SymSpell one(0, 2, 3, 1, 5);
  EXPECT_TRUE(one.CreateDictionaryEntry("PAN", 1, nullptr));
  // With threshold 1, a count of zero or below is refused outright and is not even kept as a
  // below-threshold word.
  EXPECT_FALSE(one.CreateDictionaryEntry("PAM", 0, nullptr));
  EXPECT_FALSE(one.CreateDictionaryEntry("PAM", -3, nullptr));
  EXPECT_EQ(one.Words().count("PAM"), 0u);
  EXPECT_TRUE(one.BelowThresholdWords().empty());
  EXPECT_FALSE(one.CreateDictionaryEntry("PAN", 1, nullptr));  // known word: count raised
  EXPECT_EQ(one.Words().at("PAN"), 2);

  SymSpell zero(0, 2, 3, 0, 5);
  // With threshold 0 a negative count is accepted and stored as 0.
  EXPECT_TRUE(zero.CreateDictionaryEntry("neg", -5, nullptr));
  EXPECT_EQ(zero.Words().at("neg"), 0);

  SymSpell three(0, 2, 3, 3, 5);
  // Counts under the threshold accumulate in BelowThresholdWords. When 1 + 1 + 1 reaches 3, the
  // word moves to Words with its summed count and leaves the pending map, and only then raises
  // MaxLength and adds deletes.
  EXPECT_FALSE(three.CreateDictionaryEntry("word", 1, nullptr));
  EXPECT_EQ(three.BelowThresholdWords().at("word"), 1);
  EXPECT_FALSE(three.CreateDictionaryEntry("word", 1, nullptr));
  EXPECT_EQ(three.BelowThresholdWords().at("word"), 2);
  EXPECT_EQ(three.WordCount(), 0);
  EXPECT_EQ(three.MaxLength(), 0);
  EXPECT_TRUE(three.CreateDictionaryEntry("word", 1, nullptr));
  EXPECT_EQ(three.Words().at("word"), 3);
  EXPECT_EQ(three.BelowThresholdWords().count("word"), 0u);
  EXPECT_EQ(three.MaxLength(), 4);
  EXPECT_GT(three.EntryCount(), 0);

  EXPECT_FALSE(three.CreateDictionaryEntry("rare", 1, nullptr));
  // Purging forgets pending counts, so rare must collect the full threshold again.
  three.PurgeBelowThresholdWords();
  EXPECT_TRUE(three.BelowThresholdWords().empty());
  EXPECT_FALSE(three.CreateDictionaryEntry("rare", 2, nullptr));  // starts again at 2
  EXPECT_EQ(three.BelowThresholdWords().at("rare"), 2);
}

TEST(SymSpellIndexTest, CountsSaturate) {
  SymSpell index(0, 2, 3, 1, 5);
  // Counts add with saturation: INT64_MAX plus 1, and INT64_MAX - 1 plus INT64_MAX, both stay at
  // INT64_MAX instead of wrapping.
  index.CreateDictionaryEntry("max", INT64_MAX, nullptr);
  EXPECT_FALSE(index.CreateDictionaryEntry("max", 1, nullptr));
  EXPECT_EQ(index.Words().at("max"), INT64_MAX);
  index.CreateDictionaryEntry("big", INT64_MAX - 1, nullptr);
  index.CreateDictionaryEntry("big", INT64_MAX, nullptr);
  EXPECT_EQ(index.Words().at("big"), INT64_MAX);

  SymSpell two(0, 2, 3, 2, 5);
  // A pending 1 plus INT64_MAX also saturates, which meets threshold 2 and promotes x.
  EXPECT_FALSE(two.CreateDictionaryEntry("x", 1, nullptr));
  EXPECT_TRUE(two.CreateDictionaryEntry("x", INT64_MAX, nullptr));
  EXPECT_EQ(two.Words().at("x"), INT64_MAX);
}

TEST(SymSpellIndexTest, MaxLengthFollowsNewWords) {
  // With threshold 2, the first add of abcdefgh leaves it pending and MaxLength unchanged. The
  // second add brings it to 2, and its eight bytes then raise MaxLength; the shorter ab never
  // lowers it.
  SymSpell index(0, 2, 3, 2, 5);
  index.CreateDictionaryEntry("abc", 5, nullptr);
  EXPECT_EQ(index.MaxLength(), 3);
  index.CreateDictionaryEntry("abcdefgh", 1, nullptr);  // below the threshold
  EXPECT_EQ(index.MaxLength(), 3);
  index.CreateDictionaryEntry("ab", 5, nullptr);
  EXPECT_EQ(index.MaxLength(), 3);
  index.CreateDictionaryEntry("abcdefgh", 1, nullptr);
  EXPECT_EQ(index.MaxLength(), 8);
}

TEST(SymSpellIndexTest, OneByteWordRecordsItselfAndTheEmptyText) {
  SymSpell index(0, 2, 3, 1, 5);
  // Its deletes are X itself and, since one byte is within distance 2, the empty text: two hashes,
  // each listing X.
  index.CreateDictionaryEntry("X", 1, nullptr);
  EXPECT_EQ(index.EntryCount(), 2);
  EXPECT_EQ(index.Deletes()->Texts(index.GetstringHash("X")), Texts{"X"});
  EXPECT_EQ(index.Deletes()->Texts(index.GetstringHash("")), Texts{"X"});
}

class StagedIndexTest : public ::testing::Test {
 protected:
  // Before the first commit the index has no delete table, so Deletes() is null and the list is
  // reported as empty.
  Texts ListOf(const std::string& del) const {
    return index.Deletes() ? index.Deletes()->Texts(index.GetstringHash(del)) : Texts{};
  }
  SymSpell index{0, 2, 3, 1, 5};
  SuggestionStage stage;
};

TEST_F(StagedIndexTest, SharedDeletesListBothWordsAfterCommit) {
  index.CreateDictionaryEntry("ABC", 1, &stage);
  index.CreateDictionaryEntry("ABD", 1, &stage);
  // Staged words reach the index only at CommitStaged, which also creates the table.
  EXPECT_EQ(index.EntryCount(), 0);  // nothing committed yet
  EXPECT_EQ(index.Deletes(), nullptr);
  index.CommitStaged(&stage);
  // A staged commit lists each hash's words newest first, so ABD comes before ABC.
  for (const char* del : {"AB", "A", "B"}) EXPECT_EQ(ListOf(del), (Texts{"ABD", "ABC"})) << del;
  EXPECT_EQ(ListOf("ABC"), Texts{"ABC"});
  EXPECT_EQ(ListOf("BD"), Texts{"ABD"});
  // ABC, ABD, AB, AC, AD, BC, BD, A, B, C, D
  EXPECT_EQ(index.EntryCount(), 11);
  // After the commit the stage's delete count equals the 11 distinct hashes, fewer than the 14
  // texts staged (seven per word).
  EXPECT_EQ(stage.DeleteCount(), 11);
}

TEST_F(StagedIndexTest, CommittingTwiceListsWordsTwice) {
  index.CreateDictionaryEntry("ABC", 1, &stage);
  index.CreateDictionaryEntry("ABD", 1, &stage);
  index.CommitStaged(&stage);
  // CommitStaged does not empty the stage, so the second commit appends every word again; the hash
  // count stays 11 because no new hash appears.
  index.CommitStaged(&stage);
  EXPECT_EQ(ListOf("AB"), (Texts{"ABD", "ABC", "ABD", "ABC"}));
  EXPECT_EQ(index.EntryCount(), 11);
}

TEST_F(StagedIndexTest, LaterCommitsAppendAfterEarlierEntries) {
  index.CreateDictionaryEntry("ABC", 1, nullptr);
  index.CreateDictionaryEntry("ABD", 1, nullptr);
  EXPECT_EQ(ListOf("AB"), (Texts{"ABC", "ABD"}));  // direct adds keep their order
  index.CreateDictionaryEntry("ABE", 1, &stage);
  index.CreateDictionaryEntry("ABF", 1, &stage);
  index.CommitStaged(&stage);
  // Staged words go after the direct ones, and among themselves newest first: ABF before ABE.
  EXPECT_EQ(ListOf("AB"), (Texts{"ABC", "ABD", "ABF", "ABE"}));
}

TEST_F(StagedIndexTest, StagingStoreIsReservedOnFirstUseAndKeepsChunksWhenEmptied) {
  EXPECT_EQ(stage.Nodes().ChunkCount(), 0);
  index.CreateDictionaryEntry("ABC", 1, &stage);
  // The first Add reserves eight chunks at once. ABC gives seven nodes (itself, three one-byte
  // deletes and three two-byte deletes), and each holds the suggestion ABC.
  EXPECT_EQ(stage.Nodes().ChunkCount(), 8);
  EXPECT_EQ(stage.NodeCount(), 7);
  EXPECT_EQ(stage.DeleteCount(), 7);
  for (int32_t i = 0; i < stage.NodeCount(); ++i) EXPECT_EQ(stage.Suggestion(i), "ABC");
  stage.Clear();
  EXPECT_EQ(stage.DeleteCount(), 0);
  EXPECT_EQ(stage.NodeCount(), 0);
  // Clear drops the nodes but keeps the reserved chunks.
  EXPECT_EQ(stage.Nodes().ChunkCount(), 8);
  index.CommitStaged(&stage);  // an empty store creates an empty table
  EXPECT_NE(index.Deletes(), nullptr);
  EXPECT_EQ(index.EntryCount(), 0);
}

// Enough nodes for the bulk sort, into an empty table and into one that
// already has lists: every hash's list must hold its words newest first,
// after what it held before.
TEST(SuggestionStageTest, LargeStoreKeepsStagingOrderPerHash) {
  // Runs once into an empty table and once into a table where each hash already lists an old word,
  // which must stay first.
  for (const bool prefilled : {false, true}) {
    SCOPED_TRACE(prefilled ? "prefilled" : "empty");
    SuggestionStage stage;
    std::vector<std::vector<std::string>> expected(50);
    DeleteTable table;
    if (prefilled) {
      for (int32_t h = 0; h < 50; ++h) {
        const std::string word = "old" + std::to_string(h);
        // h * 7919 spreads the 50 keys apart; staging uses the same keys, so each staged word
        // lands behind its hash's old word.
        table.Append(h * 7919, table.Resolve(word));
        expected[h].push_back(word);
      }
    }
    std::mt19937 rng(3);
    std::vector<std::vector<std::string>> staged(50);
    for (int i = 0; i < 20000; ++i) {
      const int32_t h = std::uniform_int_distribution<int32_t>(0, 49)(rng);
      const std::string word = "w" + std::to_string(i);
      stage.Add(h * 7919, word);
      // staged[h] records adding order, and it is reversed below to give the expected newest-first
      // list.
      staged[h].push_back(word);
    }
    stage.CommitTo(&table);
    for (int32_t h = 0; h < 50; ++h) {
      expected[h].insert(expected[h].end(), staged[h].rbegin(), staged[h].rend());
      ASSERT_EQ(table.Texts(h * 7919), expected[h]) << h;
    }
    // Both counts are 50 hashes, not 20000 texts; Suggestion still indexes the nodes in adding
    // order after the commit.
    EXPECT_EQ(table.Count(), 50);
    EXPECT_EQ(stage.DeleteCount(), 50);
    EXPECT_EQ(stage.Suggestion(0), "w0");
    EXPECT_EQ(stage.Suggestion(19999), "w19999");
  }
}

TEST(SuggestionStageTest, ListsEachHashsWordsNewestFirst) {
  SuggestionStage stage(4);
  stage.Add(10, "one");
  stage.Add(20, "two");
  stage.Add(10, "three");
  DeleteTable table;
  stage.CommitTo(&table);
  // A second commit into a null table is accepted and leaves the table as the checks below find
  // it.
  stage.CommitTo(nullptr);
  EXPECT_EQ(table.Texts(10), (Texts{"three", "one"}));
  EXPECT_EQ(table.Texts(20), Texts{"two"});
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(stage.Nodes().ChunkCount(), 1);  // made for 4 entries: 8 nodes
  // Without a dictionary every word is a stranger.
  EXPECT_EQ(table.Find(10).back()->first, "one");
  // Find returns entries in list order, so back() is the oldest word, one, carrying the stranger
  // marker -1.
  EXPECT_EQ(table.Find(10).back()->second, -1);
}

TEST(ChunkArrayTest, GrowsByChunksAndReservesNeverBelowCount) {
  ChunkArray<int32_t> array;
  EXPECT_EQ(array.Add(7), 0);
  EXPECT_EQ(array.ChunkCount(), 1);
  // Chunks hold 4096 entries: 5000 entries need two, and a reserve of 32768 makes eight.
  for (int32_t i = 1; i < 5000; ++i) ASSERT_EQ(array.Add(i * 3), i);
  EXPECT_EQ(array.ChunkCount(), 2);
  const int32_t* stored = &array[4096];
  array.Reserve(32768);
  EXPECT_EQ(array.ChunkCount(), 8);
  EXPECT_EQ(&array[4096], stored);  // nodes never move
  // Reserve drops chunks the request does not need, but never those holding the Count live
  // entries; a negative request acts like a small one.
  array.Reserve(1);
  EXPECT_EQ(array.ChunkCount(), 2);  // chunks holding live nodes stay
  array.Reserve(-5);
  EXPECT_EQ(array.ChunkCount(), 2);
  EXPECT_EQ(array.Count, 5000);
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(array[4999], 4999 * 3);
  // After Clear, Count is zero, so Reserve(4097) can drop to the two chunks the request needs and
  // Reserve(0) releases them all.
  array.Clear();
  array.Reserve(4097);
  EXPECT_EQ(array.ChunkCount(), 2);
  array.Reserve(0);
  EXPECT_EQ(array.ChunkCount(), 0);
}

}  // namespace
}  // namespace veltrio
