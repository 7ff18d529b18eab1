#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "spelling/spelling.h"

namespace veltrio {
namespace {

constexpr double N = 1024908267229.0;
const std::string kData = std::string(VELTRIO_SOURCE_DIR) + "/tests/spelling/data/";
const char* const kWordList = "/usr/share/dict/american-english";

double LogP(double count) { return std::log10(count / N); }
// Estimate for a part of length n that no word is near.
double UnknownLogP(int n) { return std::log10(10.0 / (std::pow(10.0, n) * N)); }

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Dictionary the (1000) and cat (500): maxLength 3, maximum distance 2.
class SegmentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.CreateDictionaryEntry("the", 1000, &stage);
    index.CreateDictionaryEntry("cat", 500, &stage);
    index.CommitStaged(&stage);
  }

  SymSpell index{0, 2, 3, 1, 5};
  SuggestionStage stage;
};

TEST_F(SegmentationTest, CutsAndCorrects) {
  struct Case {
    const char* input;
    int32_t maxEditDistance;
    int32_t maxWordLength;
    const char* segmented;
    const char* corrected;
    int32_t distanceSum;
    double logSum;
  };
  const double theCat = LogP(1000) + LogP(500);
  const Case cases[] = {
      {"thecat", 0, 3, "the cat", "the cat", 1, theCat},
      {"thecat", 2, 3, "the cat", "the cat", 1, theCat},
      {"thecta", 2, 3, "the cta", "the cat", 2, theCat},
      {"thecatx", 0, 3, "the cat x", "the cat x", 3, theCat + UnknownLogP(1)},
      // A blank opening a part saves the inserted one, when the part fits.
      {"the cat", 0, 4, "the cat", "the cat", 0, theCat},
      {"the cat", 0, 3, "the  cat", "the  cat", 1, theCat + UnknownLogP(0)},
      {"x", 2, 3, "x", "x", 1, UnknownLogP(1)},
      // Case is kept: The is only the within distance 1.
      {"The", 0, 3, "The", "The", 3, UnknownLogP(3)},
      {"The", 1, 3, "The", "the", 1, LogP(1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + std::string(" max ") + std::to_string(c.maxEditDistance));
    const Info info = index.WordSegmentation(c.input, c.maxEditDistance, c.maxWordLength);
    EXPECT_EQ(info.segmentedString, c.segmented);
    EXPECT_EQ(info.correctedString, c.corrected);
    EXPECT_EQ(info.distanceSum, c.distanceSum);
    EXPECT_DOUBLE_EQ(info.probabilityLogSum, c.logSum);
  }
}

TEST_F(SegmentationTest, DefaultsAreTheIndexMaximumAndLongestWord) {
  const Info info = index.WordSegmentation("thecta");
  EXPECT_EQ(info.correctedString, "the cat");
  EXPECT_EQ(index.WordSegmentation("thecatx", 0).segmentedString, "the cat x");
  EXPECT_EQ(index.WordSegmentation("the cat", 0).segmentedString, "the  cat");
}

TEST_F(SegmentationTest, PartsAreByteRanges) {
  SymSpell bytes(0, 0, 3, 1, 5);
  bytes.CreateDictionaryEntry("\xA9x", 1, nullptr);
  // The two bytes of U+00E9 end up in different parts.
  EXPECT_EQ(bytes.WordSegmentation("\xC3\xA9x").segmentedString, "\xC3 \xA9x");
}

TEST_F(SegmentationTest, NothingToCutGivesAnEmptyResult) {
  const auto isEmpty = [](const Info& info) {
    return info.segmentedString.empty() && info.correctedString.empty() &&
           info.distanceSum == 0 && info.probabilityLogSum == 0.0;
  };
  EXPECT_TRUE(isEmpty(index.WordSegmentation("")));
  EXPECT_TRUE(isEmpty(index.WordSegmentation("thecat", 0, 0)));
  EXPECT_TRUE(isEmpty(index.WordSegmentation("thecat", 0, -4)));
  SymSpell empty(0, 2, 3, 1, 5);
  EXPECT_TRUE(isEmpty(empty.WordSegmentation("thecat")));        // longest word 0
  EXPECT_TRUE(isEmpty(empty.WordSegmentation("thecat", 2, 5)));  // no word at all
}

TEST_F(SegmentationTest, MaximumAboveTheIndexThrows) {
  try {
    index.WordSegmentation("thecat", 3);
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "maxEditDistance");
  }
}

TEST_F(SegmentationTest, LongInputs) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    input += "thecat";
    expected += i == 0 ? "the cat" : " the cat";
  }
  const Info info = index.WordSegmentation(input, 0);
  EXPECT_EQ(info.segmentedString, expected);
  EXPECT_EQ(info.distanceSum, 2 * 20000 - 1);

  // Not one word: every byte on its own or in unknown parts.
  const std::string letters(1 << 18, 'q');
  const Info unknown = index.WordSegmentation(letters, 0);
  EXPECT_EQ(WithoutBlanks(unknown.segmentedString), letters);
}

// Real text: word counts of the CC0 legal code, made by
// tools/make-spelling-fixtures.sh. Every line of the text, its words run
// together, comes back as it was, but for one where two words make a third.
TEST(SegmentationRealTextTest, LinesOfTheTextRoundTrip) {
  SymSpell index(0, 2, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kData + "cc0-frequencies.txt", 0, 1, '\t'));
  std::ifstream text(kData + "cc0-legal-code.txt");
  ASSERT_TRUE(text.is_open());
  int lines = 0;
  std::vector<std::string> changed;
  for (std::string line; std::getline(text, line);) {
    const std::vector<std::string> words = SymSpell::ParseWords(line);
    if (words.empty()) continue;
    ++lines;
    std::string input;
    std::string sentence;
    for (const std::string& word : words) {
      input += word;
      sentence += (sentence.empty() ? "" : " ") + word;
    }
    const Info info = index.WordSegmentation(input, 0);
    EXPECT_EQ(WithoutBlanks(info.segmentedString), input);
    EXPECT_EQ(info.correctedString, info.segmentedString);
    EXPECT_LE(info.distanceSum, static_cast<int32_t>(words.size()) - 1);
    if (info.segmentedString != sentence) changed.push_back(info.segmentedString);
  }
  EXPECT_EQ(lines, 109);
  EXPECT_EQ(changed, std::vector<std::string>{
                         "and subsequent owners each and all an owner of an original work of"});
}

TEST(SegmentationRealTextTest, CorrectsWhileCutting) {
  SymSpell index(0, 2, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kData + "cc0-frequencies.txt", 0, 1, '\t'));
  const Info info = index.WordSegmentation("AffirmerherebywaivestheCopyrigtandRelatedRights");
  EXPECT_EQ(info.segmentedString, "Affirmer hereby waives the Copyrigt and Related Rights");
  EXPECT_EQ(info.correctedString, "Affirmer hereby waives the Copyright and Related Rights");
  EXPECT_EQ(info.distanceSum, 8);  // seven blanks and one insertion
}

// Run-together sentences of random words of the word list (count 1 each) cut
// into dictionary words with no more blanks than the sentence had.
TEST(SegmentationRealTextTest, WordListSentences) {
  std::ifstream list(kWordList);
  if (!list) GTEST_SKIP() << kWordList << " is missing (package wamerican)";
  std::vector<std::string> words;
  for (std::string line; std::getline(list, line);) words.push_back(line);

  SymSpell index(static_cast<int32_t>(words.size()), 0, 7, 1, 5);
  ASSERT_TRUE(index.LoadDictionary(kWordList, 0, 1, ' '));
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  for (int sentence = 0; sentence < 40; ++sentence) {
    std::string input;
    const int count = 3 + sentence % 6;
    for (int w = 0; w < count; ++w) input += words[pick(random)];
    const Info info = index.WordSegmentation(input, 0);
    SCOPED_TRACE(input + " -> " + info.segmentedString);
    EXPECT_EQ(WithoutBlanks(info.segmentedString), input);
    EXPECT_LE(info.distanceSum, count - 1);
    // The distance is the inserted blanks alone: every part is a word.
    const auto blanks = std::count(info.segmentedString.begin(), info.segmentedString.end(), ' ');
    EXPECT_EQ(info.distanceSum, blanks);
    std::istringstream parts(info.segmentedString);
    for (std::string part; std::getline(parts, part, ' ');)
      EXPECT_TRUE(index.Words().contains(part)) << part;
  }
}

}  // namespace
}  // namespace veltrio
