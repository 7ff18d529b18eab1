// Finding Aadhaar-style numbers in recognised lines, and filling line boxes.
#include <gtest/gtest.h>

#include <string>

#include "VeltrioSDK/AadhaarNumberSearch.h"

namespace {

// Each case names a line of text and the exact list of pattern numbers that matchingNumberPatterns
// must give back for it; the name alone is what the test output shows.
struct PatternCase {
  std::string name;
  QString text;
  // Compared as a whole with EXPECT_EQ, so this list's order and length both count: a missing,
  // extra or repeated pattern number fails the case.
  std::vector<int> patterns;
};

// Without this overload gtest would try to print the QString field; printing only the name keeps
// failure messages readable.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class NumberPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(NumberPatterns, MatchExactlyTheseRows) {
  EXPECT_EQ(veltrio::matchingNumberPatterns(GetParam().text), GetParam().patterns);
}

// The rows show the match rules the search keeps: "1234 5678 9012 3456" matches patterns 1 and 2
// at once, a double space ("TwoSpaces") or a dot separator matches nothing, a hyphen may mix with
// a space, and Devanagari digits count as digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, NumberPatterns,
    testing::Values(PatternCase{"ThreeGroupsOfFour", "1234 5678 9012", {1}},
                    PatternCase{"Hyphens", "1234-5678-9012", {1}},
                    PatternCase{"TwelveInARow", "123456789012", {1, 3, 4}},
                    PatternCase{"FourGroupsOfThree", "123 456 789 012", {3}},
                    PatternCase{"FourGroupsOfFour", "1234 5678 9012 3456", {1, 2}},
                    PatternCase{"SixteenInARow", "1234567890123456", {1, 2, 3, 4}},
                    PatternCase{"TextAround", "Aadhaar No. 1234 5678 9012", {1}},
                    PatternCase{"TwoSpaces", "1234  5678 9012", {}},
                    PatternCase{"ElevenDigits", "12345678901", {}},
                    PatternCase{"MixedSeparators", "1234 5678-9012", {1}},
                    PatternCase{"OtherSeparator", "1234.5678.9012", {}},
                    PatternCase{"DevanagariDigits", QString::fromUtf8("१२३४ ५६७८ ९०१२"), {1}},
                    PatternCase{"Empty", "", {}}),
    [](const auto& info) { return info.param.name; });

// Builds one recognised line; passing std::nullopt as the text stands for a line the recognizer
// framed but gave no text for.
veltrio::RecognizedLine line(std::optional<std::string> text, QRectF frame) {
  return {std::move(text), frame};
}

// What a person would still read as the number, on one line (no label on
// any other line).
struct ReadableCase {
  std::string name;
  QString text;
  // True when findReadableNumberLines must report exactly one line for the text; false when it
  // must report none.
  bool readable;
};

void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }

class ReadableLines : public testing::TestWithParam<ReadableCase> {};

// Each text sits alone as the single line of a single block at a fixed frame, so any label it
// depends on has to be on the same line.
TEST_P(ReadableLines, FoundOrNot) {
  veltrio::RecognizedText text;
  // Braces nest as blocks, then lines, then one line's {text, frame}.
  text.blocks = {{{{GetParam().text.toStdString(), QRectF(10, 20, 200, 10)}}}};
  const auto found = veltrio::findReadableNumberLines(text);
  EXPECT_EQ(found.size(), GetParam().readable ? 1u : 0u) << GetParam().text.toStdString();
  if (!found.empty()) {
    EXPECT_EQ(found[0].frame, QRectF(10, 20, 200, 10));
    // A readable line is marked exact only when the strict patterns also match it, so "Clean" is
    // exact while "LetterLForOne" is found but not exact.
    EXPECT_EQ(found[0].exact, !veltrio::matchingNumberPatterns(GetParam().text).empty());
  }
}

// Readable covers single look-alike characters ($, S, B, O, l, |), lost or extra digits and groups
// run together; two groups alone count only after an Aadhaar label, even a misread or Devanagari
// one. Dates, PIN codes, phone numbers, a helpline beside the label, look-alike words and a single
// group stay unreadable.
INSTANTIATE_TEST_SUITE_P(
    Misreads, ReadableLines,
    testing::Values(
        ReadableCase{"Clean", "Your Aadhaar No.: 8358 9146 3363", true},
        ReadableCase{"DollarForEight", "Your Aadhaer No: $358 9146 3363,", true},
        ReadableCase{"LetterLForOne", "8358 9l46 3363", true},
        ReadableCase{"CapitalBForEight", "835B 9146 3363", true},
        ReadableCase{"LettersOForZero", "8358 9146 33O3 and 1O23 456O 7890", true},
        ReadableCase{"SForFive", "8S58 9146 3363", true},
        ReadableCase{"BarForOne", "|835 9146 3363", true},
        ReadableCase{"TwoMisreadsInOneGroup", "$3S8 9146 3363", true},
        ReadableCase{"FirstCharacterLost", "No.: 358 9146 3363", true},
        ReadableCase{"LastCharactersLost", "8358 9146 33", true},
        ReadableCase{"ExtraCharacterInTheMiddle", "Aacihaar No.; 8338 91460 3363", true},
        ReadableCase{"GroupsRunTogether", "83589146 3363", true},
        ReadableCase{"NoiseGluedToTheFront", "Io$358 9146 3363", true},
        ReadableCase{"Hyphens", "8358-9l46-3363", true},
        ReadableCase{"GroupLostBesideLabel", "Your Aadhaar No.: 8358 3363", true},
        ReadableCase{"GroupLostBesideMisreadLabel", "Your Aachaar No: 9146 3363", true},
        ReadableCase{"DevanagariLabel", QString::fromUtf8("आधार संख्या: 8358 9146"), true},
        ReadableCase{"TwoGroupsWithoutLabel", "Ref 8358 9146", false},
        ReadableCase{"GroupLostInTheMiddle", "8358 916 3363", false},
        ReadableCase{"Date", "DOB: 14/03/1988", false},
        ReadableCase{"DateWithHyphens", "DOB 14-03-1988 2020", false},
        ReadableCase{"PinCode", "Address: 12 Lake Road, Pune 411001", false},
        ReadableCase{"PhoneWithCountryCode", "Mobile: +91 98765 43210", false},
        ReadableCase{"PhoneInGroupsOfFour", "+91 9876 5432 10", false},
        ReadableCase{"PhoneWithHyphen", "+91-98765-43210", false},
        ReadableCase{"PhoneWithoutCode", "98765 43210", false},
        ReadableCase{"HelplineBesideLabel", "Aadhaar help 1800 300 1947", false},
        ReadableCase{"WordsOfLookAlikes", "SOIL BOOT GOOD", false},
        ReadableCase{"OneGroupLeft", "XXXX XXXX 3363", false}, ReadableCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

// Two groups of four count beside a label on a neighbouring line only.
TEST(ReadableNumberLines, LabelOnALineNextToTheGroups) {
  // Builds a page of two blocks, the label line and the two-group line, each with its own frame,
  // and returns what the search finds.
  auto found = [](QRectF label, QRectF groups) {
    veltrio::RecognizedText text;
    text.blocks = {{{{std::string("Your Aadhaar No.:"), label}}},
                   {{{std::string("8358 9146"), groups}}}};
    return veltrio::findReadableNumberLines(text);
  };
  // The label spans y 100 to 112 and the groups start at y 114, just below it; the found line is
  // the groups line alone and is not exact.
  const auto below = found(QRectF(10, 100, 120, 12), QRectF(10, 114, 200, 24));
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0].text, "8358 9146");
  EXPECT_FALSE(below[0].exact);
  EXPECT_EQ(found(QRectF(10, 100, 120, 12), QRectF(140, 100, 80, 12)).size(), 1u);  // beside
  // Moving the groups to y 200, far below the label, or to x 400, far to its right, loses the
  // match.
  EXPECT_TRUE(found(QRectF(10, 100, 120, 12), QRectF(10, 200, 200, 24)).empty());   // far below
  EXPECT_TRUE(found(QRectF(10, 100, 120, 12), QRectF(400, 100, 80, 12)).empty());   // far right
}

}  // namespace

// Blocks and lines are walked in order; the empty second block and the line with no text are
// skipped, and each matching line is reported once with its own text and frame.
TEST(NumberLines, EachMatchingLineOnceInReadingOrder) {
  veltrio::RecognizedText text;
  text.blocks = {
      {{line("GOVERNMENT OF INDIA", {0, 0, 100, 10}), line("123456789012", {10, 20, 140, 12})}},
      {},
      {{line(std::nullopt, {0, 40, 10, 10}), line("1234567890123456", {10, 60, 160, 12}),
        line("DOB 01/01/1990", {0, 80, 90, 10})}},
  };
  auto found = veltrio::findNumberLines(text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "123456789012");
  EXPECT_EQ(found[0].frame, QRectF(10, 20, 140, 12));
  EXPECT_EQ(found[1].text, "1234567890123456");
  // An empty RecognizedText gives no lines rather than failing.
  EXPECT_TRUE(veltrio::findNumberLines(veltrio::RecognizedText{}).empty());
}

// PARTIAL keeps the left 9/14 of the width at full height: 140 × 9 / 14 = 90, so the rect is (10,
// 20, 90, 12).
TEST(NumberLines, MaskRectIsWholeBoxOrLeftNineFourteenths) {
  const QRectF box(10, 20, 140, 12);
  EXPECT_EQ(veltrio::numberMaskRect(box, veltrio::Config::MASKTYPE::FULL), box);
  EXPECT_EQ(veltrio::numberMaskRect(box, veltrio::Config::MASKTYPE::PARTIAL),
            QRectF(10, 20, 90, 12));
}

// With scale 1.0 each rect maps to exactly its own pixels: x runs 10 to 99 and y 20 to 31 for the
// first rect, and every other pixel must stay white.
TEST(NumberLines, FillsPaintWholePixelsOfEachRect) {
  QImage white(200, 100, QImage::Format_RGB32);
  white.fill(Qt::white);
  const QColor gray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
  auto filled = veltrio::fillRects(white, 1.0, {{10, 20, 90, 12}, {150, 0, 10, 10}}, gray);
  ASSERT_TRUE(filled);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool in = (x >= 10 && x < 100 && y >= 20 && y < 32) || (x >= 150 && x < 160 && y < 10);
      ASSERT_EQ(filled->pixelColor(x, y).rgb(), in ? gray.rgb() : QColor(Qt::white).rgb())
          << x << "," << y;
    }
  }
  // A null image or a negative scale gives no image at all rather than an unchanged copy.
  EXPECT_FALSE(veltrio::fillRects(QImage(), 1.0, {}, gray));
  EXPECT_FALSE(veltrio::fillRects(white, -1.0, {}, gray));
}
