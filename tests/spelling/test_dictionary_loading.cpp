/*
 * Tests how SymSpell loads word-frequency dictionaries from streams and files, and how free text
 * is split into words and counted. Each LoadDictionary case reads a term field and a count field
 * by index and separator, and checks which lines are skipped, how counts add up and what the
 * boolean result means. CreateDictionary and ParseWords are checked against the byte set that
 * splits words. Two real-text tests compare a frequency list with the text it came from, and load
 * a system word list, skipping when that file is absent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "spelling/spelling.h"

namespace veltrio {
namespace {

using Words = std::map<std::string, int64_t>;

// Built from the VELTRIO_SOURCE_DIR macro, so the data files are found whatever the working
// directory of the test run.
const std::string kData = std::string(VELTRIO_SOURCE_DIR) + "/tests/spelling/data/";
// Debian's wamerican word list, one word per line.
const char* const kWordList = "/usr/share/dict/american-english";

// Copies the index's words into a std::map so that comparisons do not depend on the order of
// Words().
Words WordsOf(const SymSpell& index) {
  return Words(index.Words().begin(), index.Words().end());
}

// Whether word is found through the delete table, not only as an exact match.
bool NearMatchFinds(const SymSpell& index, const std::string& word) {
  // The input word + "#" is one deletion away from word and cannot equal it, so a hit at maximum
  // distance 1 can only come through the delete table.
  for (const SuggestItem& item : index.Lookup(word + "#", Verbosity::All, 1))
    if (item.term == word) return true;
  return false;
}

class LoadDictionaryTest : public ::testing::Test {
 protected:
  // Loads into the fixture's shared index, so successive calls in one test add to what earlier
  // calls loaded.
  bool Load(const std::string& text, int32_t termIndex, int32_t countIndex, char separator) {
    std::istringstream stream(text);
    return index.LoadDictionary(stream, termIndex, countIndex, separator);
  }

  // Built with the same arguments as each fresh index in the table test, so results agree between
  // the two.
  SymSpell index{0, 2, 3, 1, 5};
};

// One table row: input text, the field indices and separator passed to LoadDictionary, and the
// exact word-count map expected afterwards.
struct LoadCase {
  const char* name;
  std::string text;
  int32_t termIndex;
  int32_t countIndex;
  char separator;
  Words expected;
};

TEST_F(LoadDictionaryTest, ReadsTermAndCountFields) {
  // A trailing separator leaves a single field, so the whole line, tab included, is the term with
  // count 1. A count is read after leading blanks and a plus sign, and stops at the first
  // non-digit. A carriage return stays inside the last field only when that field is the term.
  // Counts of 0 or less are dropped. A count above INT64_MAX drops the whole line.
  const std::vector<LoadCase> cases = {
      {"tab separated", "hello\t42", 0, 1, '\t', {{"hello", 42}}},
      {"columns reversed", "42 hello\n7 world\n", 1, 0, ' ', {{"hello", 42}, {"world", 7}}},
      {"one field is a word with count 1", "hello", 0, 1, '\t', {{"hello", 1}}},
      {"a final separator adds no field", "hello\t", 0, 1, '\t', {{"hello\t", 1}}},
      {"empty line adds the empty word", "a 1\n\nb 2\n", 0, 1, ' ', {{"a", 1}, {"", 1}, {"b", 2}}},
      {"count stops at the first non-digit", "w\t12abc", 0, 1, '\t', {{"w", 12}}},
      {"count after white space", "w\t  42", 0, 1, '\t', {{"w", 42}}},
      {"count with a plus sign", "w\t+5", 0, 1, '\t', {{"w", 5}}},
      {"largest count", "w\t9223372036854775807", 0, 1, '\t', {{"w", INT64_MAX}}},
      {"counts of a word add up", "a 2\na 3\n", 0, 1, ' ', {{"a", 5}}},
      {"carriage return before the count is read past", "a 5\r\nb 6\r\n", 0, 1, ' ',
       {{"a", 5}, {"b", 6}}},
      {"a word in the last field keeps its carriage return", "5 a\r\n", 1, 0, ' ', {{"a\r", 5}}},
      {"counts below 1 are ignored", "a 0\nb -3\nc 1", 0, 1, ' ', {{"c", 1}}},
      // Lines whose fields cannot be read are skipped; the rest still loads.
      {"count without digits", "a x\nb 2", 0, 1, ' ', {{"b", 2}}},
      {"sign without digits", "a -\nb 2", 0, 1, ' ', {{"b", 2}}},
      {"count beyond 64 bits", "a 9223372036854775808\nb 2", 0, 1, ' ', {{"b", 2}}},
      {"negative count beyond 64 bits", "a -9223372036854775809\nb 2", 0, 1, ' ', {{"b", 2}}},
      {"count field beyond the line", "a 1\nb 2 7\n", 0, 2, ' ', {{"b", 7}}},
      {"term field beyond the line", "a 1\nx 3 b\n", 2, 1, ' ', {{"b", 3}}},
      {"negative field index", "a 1\n", -1, 1, ' ', {}},
  };
  // Each case uses a fresh index, so counts from earlier cases cannot add to the expected map.
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SymSpell fresh(0, 2, 3, 1, 5);
    std::istringstream stream(c.text);
    // The load reports true exactly when something was added. An empty expected map, as in the
    // negative field index case, must give false.
    EXPECT_EQ(fresh.LoadDictionary(stream, c.termIndex, c.countIndex, c.separator),
              !c.expected.empty());
    EXPECT_EQ(WordsOf(fresh), c.expected);
  }
}

TEST_F(LoadDictionaryTest, CommitsEverythingItLoaded) {
  // "broken line" puts "line" in the count field, which has no digits, so only that line is
  // skipped and the others load.
  ASSERT_TRUE(Load("hello 3\nbroken line\nworld 5\n", 0, 1, ' '));
  EXPECT_EQ(WordsOf(index), (Words{{"hello", 3}, {"world", 5}}));
  // These near matches prove the deletes of every loaded word were committed, not just the word
  // map filled.
  EXPECT_TRUE(NearMatchFinds(index, "hello"));
  EXPECT_TRUE(NearMatchFinds(index, "world"));
}

// The result tracks the whole index, not this call. After "a 1" loads, an empty load still returns
// true. Missing files return false and leave the words unchanged.
TEST_F(LoadDictionaryTest, ResultTellsWhetherTheIndexHasDeletes) {
  EXPECT_FALSE(Load("", 0, 1, ' '));
  EXPECT_FALSE(Load("a 0\n", 0, 1, ' '));  // ignored count: nothing added
  EXPECT_TRUE(Load("a 1\n", 0, 1, ' '));
  EXPECT_TRUE(Load("", 0, 1, ' '));  // earlier words count
  EXPECT_FALSE(index.CreateDictionary(kData + "does-not-exist.txt"));
  EXPECT_FALSE(index.LoadDictionary(kData + "does-not-exist.txt", 0, 1, ' '));
  EXPECT_EQ(WordsOf(index), (Words{{"a", 1}}));
}

TEST_F(LoadDictionaryTest, FileWithBadLines) {
  // Bad counts (words, overflow, a leading separator that shifts the
  // fields), an ignored negative count, a CRLF line and no final newline.
  ASSERT_TRUE(index.LoadDictionary(kData + "frequencies-with-bad-lines.txt", 0, 1, ' '));
  // The file's good lines, with "apple" reaching 15 only because its counts from more than one
  // line add up.
  const Words expected = {{"apple", 15}, {"date", 7}, {"fig", 1}, {"kiwi", 2}, {"mango", 4}};
  EXPECT_EQ(WordsOf(index), expected);
  for (const auto& [word, count] : expected) EXPECT_TRUE(NearMatchFinds(index, word)) << word;
}

// CreateDictionary counts each word on every line. The bytes of U+2019 belong to the word set, so
// "it’s" stays whole, while the two bytes of é split, leaving "caf". Punctuation, CR and the empty
// line produce no words, and "the" appears on three lines, giving 3.
TEST(CreateDictionaryTest, CountsEveryWordOfEveryLine) {
  SymSpell index(0, 2, 3, 1, 5);
  std::istringstream text(
      "Don't stop-me [now]\n"
      "it\xE2\x80\x99s caf\xC3\xA9, the cat; the end.\r\n"
      "\n"
      "the");
  ASSERT_TRUE(index.CreateDictionary(text));
  EXPECT_EQ(WordsOf(index), (Words{{"Don't", 1},
                                   {"stop-me", 1},
                                   {"[now]", 1},
                                   {"it\xE2\x80\x99s", 1},
                                   {"caf", 1},
                                   {"the", 3},
                                   {"cat", 1},
                                   {"end", 1}}));
  EXPECT_TRUE(NearMatchFinds(index, "stop-me"));

  SymSpell empty(0, 2, 3, 1, 5);
  // Only separators and empty lines: no word is added, so the result is false and WordCount stays
  // 0.
  std::istringstream nothing(" ,;. \n\n");
  EXPECT_FALSE(empty.CreateDictionary(nothing));
  EXPECT_EQ(empty.WordCount(), 0);
}

TEST(ParseWordsTest, SplitsOnBytesOutsideTheWordSet) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t,.;:!?()", {}},
      {"Don't stop-me [now]", {"Don't", "stop-me", "[now]"}},
      {"a_b,c-d e'f", {"a_b", "c-d", "e'f"}},
      {"it\xE2\x80\x99s", {"it\xE2\x80\x99s"}},
      {"caf\xC3\xA9 au lait", {"caf", "au", "lait"}},
      {"x\xE2y", {"x\xE2y"}},  // each byte of U+2019 counts on its own
      {std::string("a\0b", 3), {"a", "b"}},
      {"Case KEPT", {"Case", "KEPT"}},
      {"tail\r", {"tail"}},
  };
  // An embedded NUL byte and a trailing CR act as separators, and letter case is kept as written.
  for (const Case& c : cases) EXPECT_EQ(SymSpell::ParseWords(c.text), c.words) << c.text;
}

TEST(ParseWordsTest, LongLinesNeedNoDeepStack) {
  // A 1 MiB run of one letter must come back as a single word.
  const std::string letters(1 << 20, 'q');
  EXPECT_EQ(SymSpell::ParseWords(letters), std::vector<std::string>{letters});

  std::string pairs;
  // 2^19 "a " pairs give exactly 2^19 words: the final blank adds no empty word.
  for (int i = 0; i < (1 << 19); ++i) pairs += "a ";
  const std::vector<std::string> words = SymSpell::ParseWords(pairs);
  EXPECT_EQ(words.size(), size_t{1} << 19);
  EXPECT_EQ(words.back(), "a");
}

// The frequency list made by tools/make-spelling-fixtures.sh from the CC0
// legal code holds the same words and counts as running the text itself
// through the loader.
TEST(RealTextTest, FrequencyListMatchesTheTextItCameFrom) {
  // Both indexes use identical arguments, so their delete-entry counts can be compared directly.
  SymSpell fromList(0, 2, 7, 1, 0);
  ASSERT_TRUE(fromList.LoadDictionary(kData + "cc0-frequencies.txt", 0, 1, '\t'));
  SymSpell fromText(0, 2, 7, 1, 0);
  ASSERT_TRUE(fromText.CreateDictionary(kData + "cc0-legal-code.txt"));

  EXPECT_EQ(WordsOf(fromList), WordsOf(fromText));
  // 413 distinct words, with "the" seen 60 times in the text.
  EXPECT_EQ(fromList.WordCount(), 413);
  EXPECT_EQ(fromList.Words().at("the"), 60);
  EXPECT_EQ(fromList.EntryCount(), fromText.EntryCount());
  // "Affirmr" is one insertion from "Affirmer". Closest must return that single best candidate.
  const std::vector<SuggestItem> found = fromList.Lookup("Affirmr", Verbosity::Closest, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].term, "Affirmer");
}

TEST(RealTextTest, WordListLoadsAsWordsWithCount1) {
  // Counts the list's lines with getline, for comparison with the loaded word count.
  std::ifstream probe(kWordList);
  if (!probe) GTEST_SKIP() << kWordList << " is missing (Debian package wamerican)";
  int32_t lines = 0;
  for (std::string line; std::getline(probe, line);) ++lines;

  SymSpell index(82765, 2, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kWordList, 0, 1, ' '));
  EXPECT_EQ(index.WordCount(), lines);  // one distinct word per line
  EXPECT_EQ(index.Words().at("spelling"), 1);
  EXPECT_EQ(index.Words().at("caf\xC3\xA9"), 1);  // the list's UTF-8 words are kept whole

  struct Case {
    const char* typo;
    const char* word;
  };
  // Each common misspelling must have its intended word as the top Closest suggestion at distance
  // 2.
  for (const Case& c : {Case{"recieve", "receive"}, Case{"acommodate", "accommodate"},
                        Case{"definately", "definitely"}, Case{"neccessary", "necessary"}}) {
    const std::vector<SuggestItem> found = index.Lookup(c.typo, Verbosity::Closest, 2);
    ASSERT_FALSE(found.empty()) << c.typo;
    EXPECT_EQ(found[0].term, c.word) << c.typo;
  }
}

}  // namespace
}  // namespace veltrio
