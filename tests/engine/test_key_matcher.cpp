/*
 * Checks how clsKeyMatcher in mode 4 scores a text line against its phrases, using a spell-checker
 * dictionary shared between matchers. Each test builds phrases with initializeMatcher, commits the
 * shared dictionary, then reads what getMatch puts in _result_match: found, the best phrase and
 * percent, and per-phrase hits, score and denominator. Because the dictionary is shared, a word
 * added by another matcher can be suggested first and stop the scoring, so the table-driven tests
 * reset it before each case. The last two tests run with no dictionary at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify_support.h"
#include "engine/KeyMatcher.h"
#include "spelling/SpellChecker.h"

namespace veltrio {
namespace {

using testing::SharedDictionaryTest;
using Texts = std::vector<std::string>;

class KeyMatcherTest : public SharedDictionaryTest {
 protected:
  // Commits the shared dictionary through its handle; scoring tests call it after
  // initializeMatcher and before getMatch.
  static void commit() {
    _SpellChecker* shared = GetSpellCheckerHandle();
    shared->commit(shared);
  }

  // Drops every reference to the shared dictionary, calling SpellCheckerUnInitialize until it
  // reports zero, then creates a new one so no earlier case's words remain.
  static void freshDictionary() {
    while (SpellCheckerUnInitialize() > 0) {
    }
    SpellCheckerInitialize(82765, 2, 3);
  }

  static _result_match match(const clsKeyMatcher& matcher, const char* line) {
    _result_match result;
    matcher.getMatch(line, result);
    return result;
  }
};

TEST_F(KeyMatcherTest, ScoresWholeLines) {
  struct Case {
    Texts phrases;
    const char* line;
    const char* best;
    double percent;
  };
  // Worked numbers: an exact word gives 150 points and one edit gives 50, 70 or 100 points for
  // words of 3, 4 or 6 bytes. In the third case INCOMF scores 100 as one edit from INCOME, TAX
  // adds 150, and the three-word phrase divides by 300, so about 83.3 percent.
  const Case cases[] = {
      {{"INCOME TAX DEPARTMENT"}, "INCOME TAX DEPARTMENT", "INCOME TAX DEPARTMENT", 150},
      {{"GOVT OF INDIA"}, "GOVT OF INDIA", "GOVT OF INDIA", 100},  // 'OF' is too short
      {{"INCOME TAX DEPARTMENT"}, "INCOMF TAX", "INCOME TAX DEPARTMENT", 250.0 / 300 * 100},
      {{"PAN"}, "PAN", "PAN", 150},
      // One edit away from a word of one phrase: points by the word's length.
      {{"TAX"}, "TAY", "TAX", 50},
      {{"CARD"}, "CARE", "CARD", 70},
      {{"INCOME"}, "INCOMX", "INCOME", 100},
      // The line's long words set the denominator when they outnumber the phrase's.
      {{"PAN"}, "PAN XYZW QRST", "PAN", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    freshDictionary();
    clsKeyMatcher matcher(4);
    Texts phrases = c.phrases;
    matcher.initializeMatcher(phrases);
    commit();
    _result_match result = match(matcher, c.line);
    EXPECT_EQ(result.found, 1);
    EXPECT_EQ(result.bestPhrase, c.best);
    EXPECT_DOUBLE_EQ(result.bestPercent, c.percent);
  }
}

TEST_F(KeyMatcherTest, KeepsEveryStepOfAPhrase) {
  clsKeyMatcher matcher(4);
  Texts phrases{"INCOME TAX DEPARTMENT"};
  matcher.initializeMatcher(phrases);
  commit();
  _result_match result = match(matcher, "INCOMF TAX");
  ASSERT_EQ(result.phraseCount, 1);
  const _term_info& info = result.phraseScores.at("INCOME TAX DEPARTMENT");
  // Two hits, one per line word; the 300 denominator is 100 per phrase word, so the absent
  // DEPARTMENT only lowers the percent.
  EXPECT_EQ(info.hits, 2);
  EXPECT_EQ(info.score, 250);
  EXPECT_EQ(info.denominator, 300);
  EXPECT_DOUBLE_EQ(info.percent, 250.0 / 300 * 100);
}

TEST_F(KeyMatcherTest, SharedWordGivesBasePointsAndTiesGoToByteOrder) {
  clsKeyMatcher matcher(4);
  Texts phrases{"PAN CARD", "CARD HOLDER"};
  matcher.initializeMatcher(phrases);
  commit();
  _result_match result = match(matcher, "CARD");
  ASSERT_EQ(result.phraseCount, 2);
  EXPECT_EQ(result.phraseScores.at("PAN CARD").score, 100);
  EXPECT_EQ(result.phraseScores.at("CARD HOLDER").score, 100);
  // Both phrases score 100 for the shared CARD over two words, giving 50 percent; on the tie CARD
  // HOLDER wins because it sorts before PAN CARD byte by byte.
  EXPECT_EQ(result.bestPhrase, "CARD HOLDER");
  EXPECT_DOUBLE_EQ(result.bestPercent, 50);
}

TEST_F(KeyMatcherTest, PhraseGivenTwiceCountsAsSeveralPhrases) {
  clsKeyMatcher matcher(4);
  Texts phrases{"INCOME TAX", "INCOME TAX"};
  matcher.initializeMatcher(phrases);
  commit();
  EXPECT_EQ(matcher.phrases().size(), 2u);
  // Both copies are kept, so each matched word counts once per copy: two words give 4 hits and 400
  // points over a denominator of 200, hence 200 percent.
  EXPECT_EQ(matcher.wordMap().at("INCOME").size(), 2u);
  _result_match result = match(matcher, "INCOME TAX");
  const _term_info& info = result.phraseScores.at("INCOME TAX");
  EXPECT_EQ(info.hits, 4);
  EXPECT_EQ(info.score, 400);
  EXPECT_DOUBLE_EQ(result.bestPercent, 200);
}

TEST_F(KeyMatcherTest, BuildsWordMapFromLongPieces) {
  clsKeyMatcher matcher(4);
  // The doubled space yields no empty word and OF is left out of both the word map and the
  // dictionary; PAN appears twice, so it is listed twice and its dictionary count becomes 2.
  Texts phrases{"PAN  PAN OF CARD"};
  matcher.initializeMatcher(phrases);
  const auto& words = matcher.wordMap();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words.at("PAN"), (Texts{"PAN  PAN OF CARD", "PAN  PAN OF CARD"}));
  EXPECT_EQ(words.at("CARD").size(), 1u);

  _SpellChecker* shared = GetSpellCheckerHandle();
  int32_t n = 0;
  _search_result** hit = shared->search_Exact(shared, "PAN", &n, false);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(hit[0]->count, 2);
  shared->free_result(shared, hit, n);
  hit = shared->search_Exact(shared, "OF", &n, false);
  EXPECT_EQ(n, 0);
  shared->free_result(shared, hit, n);
}

TEST_F(KeyMatcherTest, LinesThatScoreNothing) {
  clsKeyMatcher other(4);
  Texts otherPhrases{"TAXED"};
  other.initializeMatcher(otherPhrases);
  clsKeyMatcher matcher(4);
  Texts phrases{"TAXES"};
  matcher.initializeMatcher(phrases);
  commit();

  // Nothing scores for an empty line, for two-letter pieces, for TAXED, which the other matcher
  // added and which is suggested first, or for QQQQ.
  for (const char* line : {"", "TA XE", "TAXED", "QQQQ"}) {
    SCOPED_TRACE(line);
    _result_match result = match(matcher, line);
    EXPECT_EQ(result.found, 0);
    EXPECT_EQ(result.bestPercent, 0);
    EXPECT_EQ(result.bestPhrase, "");
    EXPECT_EQ(result.phraseCount, 0);
    EXPECT_TRUE(result.phraseScores.empty());
  }
  // Only this matcher's own word is in reach: one edit, five bytes.
  EXPECT_DOUBLE_EQ(match(matcher, "TAXESS").bestPercent, 100);
}

TEST_F(KeyMatcherTest, WalkStopsAtFirstForeignSuggestion) {
  clsKeyMatcher other(4);
  Texts otherPhrases{"PAL"};
  other.initializeMatcher(otherPhrases);
  clsKeyMatcher matcher(4);
  Texts phrases{"PAN", "PAM"};
  matcher.initializeMatcher(phrases);
  commit();

  // PAL, PAM, PAN are all one edit away; PAL comes first and is not ours.
  EXPECT_EQ(match(matcher, "PAX").found, 0);
  // PAN exact first, then PAL stops the walk before PAM.
  _result_match result = match(matcher, "PAN");
  EXPECT_EQ(result.phraseCount, 1);
  EXPECT_DOUBLE_EQ(result.phraseScores.at("PAN").percent, 150);
}

TEST_F(KeyMatcherTest, LaterSuggestionsOfOwnPhrasesAlsoScore) {
  clsKeyMatcher matcher(4);
  Texts phrases{"PAN", "PAM"};
  matcher.initializeMatcher(phrases);
  commit();
  _result_match result = match(matcher, "PAN");
  ASSERT_EQ(result.phraseCount, 2);
  EXPECT_DOUBLE_EQ(result.phraseScores.at("PAN").percent, 150);
  EXPECT_DOUBLE_EQ(result.phraseScores.at("PAM").percent, 50);
  EXPECT_EQ(result.bestPhrase, "PAN");
}

TEST_F(KeyMatcherTest, BuildingModesNeverScore) {
  struct Case {
    int32_t mode;
    const char* term;  // found exactly in the dictionary afterwards
  };
  // Modes 1 to 3 only feed the dictionary: mode 1 adds each phrase whole, mode 2 adds it with
  // spaces removed and rewrites the caller's vector that way, mode 3 adds its words, short ones
  // like OF included. None builds a word map, so getMatch finds nothing.
  for (const Case& c : {Case{1, "INCOME TAX"}, Case{2, "INCOMETAX"}, Case{3, "OF"}}) {
    SCOPED_TRACE(c.mode);
    freshDictionary();
    clsKeyMatcher matcher(c.mode);
    Texts phrases{"INCOME TAX", "GOVT OF INDIA"};
    matcher.initializeMatcher(phrases);
    commit();
    EXPECT_EQ(matcher.phrases(), (Texts{"INCOME TAX", "GOVT OF INDIA"}));
    EXPECT_TRUE(matcher.wordMap().empty());
    EXPECT_EQ(match(matcher, "INCOME TAX").found, 0);

    _SpellChecker* shared = GetSpellCheckerHandle();
    int32_t n = 0;
    _search_result** hit = shared->search_Exact(shared, c.term, &n, false);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hit[0]->distance, 0);
    shared->free_result(shared, hit, n);
    if (c.mode == 2) {
      EXPECT_EQ(phrases, (Texts{"INCOMETAX", "GOVTOFINDIA"}));
    }
  }
}

TEST_F(KeyMatcherTest, EmptyPhraseListBuildsNothing) {
  clsKeyMatcher matcher(4);
  Texts none;
  matcher.initializeMatcher(none);
  EXPECT_TRUE(matcher.phrases().empty());
  EXPECT_EQ(match(matcher, "ANYTHING").found, 0);
}

TEST(KeyMatcherWithoutDictionary, MatchesNothing) {
  // No fixture here, so no dictionary exists; getMatch reports nothing, also for a null line.
  ASSERT_EQ(GetSpellCheckerHandle(), nullptr);
  clsKeyMatcher matcher(4);
  Texts phrases{"INCOME TAX"};
  matcher.initializeMatcher(phrases);
  _result_match result;
  matcher.getMatch("INCOME TAX", result);
  EXPECT_EQ(result.found, 0);
  matcher.getMatch(nullptr, result);
  EXPECT_EQ(result.found, 0);
}

TEST(KeyMatcherWithoutDictionary, OutlivingTheDictionaryIsHarmless) {
  SpellCheckerInitialize(82765, 2, 3);
  clsKeyMatcher matcher(4);
  Texts phrases{"INCOME TAX"};
  matcher.initializeMatcher(phrases);
  // The only reference is released here, so the dictionary is gone while the matcher still lives
  // and matching must report nothing.
  EXPECT_EQ(SpellCheckerUnInitialize(), 0);
  _result_match result;
  matcher.getMatch("INCOME TAX", result);
  EXPECT_EQ(result.found, 0);
}

}  // namespace
}  // namespace veltrio
