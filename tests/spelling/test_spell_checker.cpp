/*
 * Tests the C-style _SpellChecker handle, driven through its function pointers, in private handles
 * and the shared reference-counted one. Added words are exact matches at once, but are reached
 * through deletes only after commit. Each search result array must be handed back with
 * free_result, and a handle is released by clear followed by free. Rejected parameters produce no
 * handle of either kind, and the shared handle is counted by SpellCheckerInitialize and
 * SpellCheckerUnInitialize.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "spelling/spelling.h"

namespace {

using Result = std::tuple<std::string, int32_t, int64_t>;
using Results = std::vector<Result>;

// Copies a result array and hands it back to the handle.
Results Take(_SpellChecker* h, _search_result** array, int32_t count) {
  // A null array must come with count 0. Each item is copied before free_result, since the array
  // is handed back to the handle.
  Results out;
  if (array == nullptr) {
    EXPECT_EQ(count, 0);
    return out;
  }
  for (int32_t i = 0; i < count; ++i)
    out.emplace_back(array[i]->term, array[i]->distance, array[i]->count);
  h->free_result(h, array, count);
  return out;
}

Results Search(_SpellChecker* h, const char* word) {
  // Starts at -1 so that Take can tell whether search set it.
  int32_t count = -1;
  _search_result** array = h->search(h, word, &count);
  return Take(h, array, count);
}

Results SearchExact(_SpellChecker* h, const char* word, bool includeNotFound) {
  int32_t count = -1;
  _search_result** array = h->search_Exact(h, word, &count, includeNotFound);
  return Take(h, array, count);
}

// clear releases the handle's index, and free releases the handle itself.
void Release(_SpellChecker* h) {
  h->clear(h);
  free(h);
}

// A private handle as the engine makes one per page.
class PageHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(h, nullptr); }
  void TearDown() override { Release(h); }
  // Zero capacity and prefix length take their defaults, 82765 and 3, as DefaultsAreApplied shows.
  _SpellChecker* h = CreateNewSpellCheckerHandle(0, 1, 0);
};

TEST_F(PageHandleTest, DefaultsAreApplied) {
  EXPECT_EQ(h->initialCapacity, 82765);
  EXPECT_EQ(h->maxDictionaryEditDistance, 1);
  EXPECT_EQ(h->prefixLength, 3);
  ASSERT_NE(h->symSpell, nullptr);
  EXPECT_EQ(h->symSpell->MaxDictionaryEditDistance(), 1);
  EXPECT_EQ(h->symSpell->PrefixLength(), 3);
  EXPECT_EQ(h->symSpell->CountThreshold(), 1);
  EXPECT_EQ(h->symSpell->CompactMask(), 0x03FFFFFCu);
}

TEST_F(PageHandleTest, WordsAreExactMatchesBeforeCommit) {
  EXPECT_EQ(h->add(h, "PAN"), 0);
  // Before commit only exact matches are found. A miss comes back as the input itself with
  // distance 2 and count 0.
  EXPECT_EQ(Search(h, "PAN"), (Results{{"PAN", 0, 1}}));
  EXPECT_EQ(Search(h, "PAX"), (Results{{"PAX", 2, 0}}));
}

TEST_F(PageHandleTest, SearchAfterCommit) {
  h->add(h, "PAN");
  h->add(h, "PAN");
  h->add(h, "PAM");
  h->commit(h);
  // After commit PAM is found through the delete table, and the two adds of PAN show as count 2.
  EXPECT_EQ(Search(h, "PAN"), (Results{{"PAN", 0, 2}, {"PAM", 1, 1}}));
  EXPECT_EQ(Search(h, "PAX"), (Results{{"PAN", 1, 2}, {"PAM", 1, 1}}));
  EXPECT_EQ(Search(h, "QQQ"), (Results{{"QQQ", 2, 0}}));
  // search_Exact gives only the first suggestion. With includeNotFound, a miss is returned as the
  // input at distance 2.
  EXPECT_EQ(SearchExact(h, "PAN", false), (Results{{"PAN", 0, 2}}));
  EXPECT_EQ(SearchExact(h, "PAX", false), (Results{{"PAN", 1, 2}}));
  EXPECT_EQ(SearchExact(h, "QQQ", false), Results{});
  EXPECT_EQ(SearchExact(h, "QQQ", true), (Results{{"QQQ", 2, 0}}));
  // A second commit repeats the delete lists but not the results.
  h->commit(h);
  EXPECT_EQ(Search(h, "PAX"), (Results{{"PAN", 1, 2}, {"PAM", 1, 1}}));
}

TEST_F(PageHandleTest, FurtherRoundsOfAddingAndCommitting) {
  h->add(h, "DATE OF BIRTH");
  h->commit(h);
  h->add(h, "NAME");
  // NAME is not committed yet, so NAMES cannot reach it.
  EXPECT_EQ(Search(h, "NAMES"), (Results{{"NAMES", 2, 0}}));
  h->commit(h);
  EXPECT_EQ(Search(h, "NAMES"), (Results{{"NAME", 1, 1}}));
  // A multi-word string is one entry, matched as a whole.
  EXPECT_EQ(Search(h, "DATE OF BIRTN"), (Results{{"DATE OF BIRTH", 1, 1}}));
}

TEST_F(PageHandleTest, LetterCaseMatters) {
  h->add(h, "PAN");
  h->add(h, "pan");
  h->commit(h);
  EXPECT_EQ(Search(h, "pan"), (Results{{"pan", 0, 1}}));
  // Matching is case-sensitive: "Pan" is one substitution from "pan".
  EXPECT_EQ(Search(h, "Pan"), (Results{{"pan", 1, 1}}));
}

TEST_F(PageHandleTest, NullArgumentsDoNothing) {
  EXPECT_EQ(h->add(h, nullptr), 0);
  EXPECT_EQ(h->symSpell->WordCount(), 0);
  h->add(h, "PAN");
  h->commit(h);
  EXPECT_EQ(Search(h, nullptr), Results{});
  EXPECT_EQ(SearchExact(h, nullptr, true), Results{});
  EXPECT_EQ(h->search(h, "PAN", nullptr), nullptr);
  EXPECT_EQ(h->search_Exact(h, "PAN", nullptr, true), nullptr);
  int32_t count = 5;
  EXPECT_EQ(h->search(nullptr, "PAN", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(h->add(nullptr, "PAN"), 0);
  h->commit(nullptr);
  h->clear(nullptr);
  h->free_result(h, nullptr, 0);
  h->free_result(nullptr, nullptr, 3);
}

TEST_F(PageHandleTest, ReinitialisingReplacesTheIndex) {
  h->add(h, "PAN");
  // An edit distance of 5 is rejected with 22 and the old index is kept. The accepted call
  // replaces the index with an empty one, so PAN is no longer found.
  EXPECT_EQ(h->initialize(h, 0, 5, 0), 22);  // rejected: the handle keeps its index
  EXPECT_EQ(Search(h, "PAN"), (Results{{"PAN", 0, 1}}));
  EXPECT_EQ(h->initialize(h, 10, 2, 4), 0);
  EXPECT_EQ(h->initialCapacity, 10);
  EXPECT_EQ(h->maxDictionaryEditDistance, 2);
  EXPECT_EQ(h->prefixLength, 4);
  EXPECT_EQ(Search(h, "PAN"), (Results{{"PAN", 2, 0}}));
}

TEST(SpellCheckerHandleTest, ClearedHandleIsHarmless) {
  _SpellChecker* h = CreateNewSpellCheckerHandle(0, 1, 0);
  ASSERT_NE(h, nullptr);
  h->add(h, "PAN");
  h->commit(h);
  h->clear(h);
  // clear nulls both pointers, and later calls on the handle do nothing and return empty results.
  EXPECT_EQ(h->symSpell, nullptr);
  EXPECT_EQ(h->stage, nullptr);
  EXPECT_EQ(h->add(h, "PAM"), 0);
  h->commit(h);
  EXPECT_EQ(Search(h, "PAN"), Results{});
  EXPECT_EQ(SearchExact(h, "PAN", true), Results{});
  h->clear(h);
  free(h);
}

TEST(SpellCheckerHandleTest, RejectedParametersGiveNoHandle) {
  // No parameter set here yields a private or shared handle, and UnInitialize then has nothing to
  // release.
  const int32_t rejected[][3] = {{0, 3, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 0, -2}, {0, 4, 4}};
  for (const auto& p : rejected) {
    EXPECT_EQ(CreateNewSpellCheckerHandle(p[0], p[1], p[2]), nullptr)
        << p[0] << ", " << p[1] << ", " << p[2];
    SpellCheckerInitialize(p[0], p[1], p[2]);
    EXPECT_EQ(GetSpellCheckerHandle(), nullptr);
    EXPECT_EQ(SpellCheckerUnInitialize(), 0);
  }
}

TEST(SharedSpellCheckerTest, ReferenceCounting) {
  // Expects no shared handle to be left by earlier tests.
  ASSERT_EQ(GetSpellCheckerHandle(), nullptr);
  SpellCheckerInitialize(0, 0, 0);
  _SpellChecker* shared = GetSpellCheckerHandle();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->initialCapacity, 82765);
  EXPECT_EQ(shared->maxDictionaryEditDistance, 2);
  EXPECT_EQ(shared->prefixLength, 3);
  shared->add(shared, "PAN");

  // A second initialisation only raises the count, and its parameters are ignored.
  SpellCheckerInitialize(100, 1, 2);  // only counted
  EXPECT_EQ(GetSpellCheckerHandle(), shared);
  EXPECT_EQ(shared->maxDictionaryEditDistance, 2);
  EXPECT_EQ(shared->prefixLength, 3);

  // Returns the count still held, and the handle survives until it reaches 0.
  EXPECT_EQ(SpellCheckerUnInitialize(), 1);
  EXPECT_EQ(GetSpellCheckerHandle(), shared);
  EXPECT_EQ(Search(shared, "PAN"), (Results{{"PAN", 0, 1}}));
  EXPECT_EQ(SpellCheckerUnInitialize(), 0);
  EXPECT_EQ(GetSpellCheckerHandle(), nullptr);
  EXPECT_EQ(SpellCheckerUnInitialize(), 0);  // nothing left: nothing happens
  EXPECT_EQ(SpellCheckerUnInitialize(), 0);

  // A later initialisation makes a fresh, empty handle with its own parameters.
  SpellCheckerInitialize(0, 1, 0);
  shared = GetSpellCheckerHandle();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->maxDictionaryEditDistance, 1);
  EXPECT_EQ(Search(shared, "PAN"), (Results{{"PAN", 2, 0}}));
  EXPECT_EQ(SpellCheckerUnInitialize(), 0);
}

}  // namespace
