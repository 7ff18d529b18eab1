// Finding Aadhaar-style numbers in recognised lines, and filling line boxes.
#include <gtest/gtest.h>

#include <string>

#include "VeltrioSDK/AadhaarNumberSearch.h"

namespace {

struct PatternCase {
  std::string name;
  QString text;
  std::vector<int> patterns;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class NumberPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(NumberPatterns, MatchExactlyTheseRows) {
  EXPECT_EQ(veltrio::matchingNumberPatterns(GetParam().text), GetParam().patterns);
}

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

veltrio::RecognizedLine line(std::optional<std::string> text, QRectF frame) {
  return {std::move(text), frame};
}

}  // namespace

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
  EXPECT_TRUE(veltrio::findNumberLines(veltrio::RecognizedText{}).empty());
}

TEST(NumberLines, MaskRectIsWholeBoxOrLeftNineFourteenths) {
  const QRectF box(10, 20, 140, 12);
  EXPECT_EQ(veltrio::numberMaskRect(box, veltrio::Config::MASKTYPE::FULL), box);
  EXPECT_EQ(veltrio::numberMaskRect(box, veltrio::Config::MASKTYPE::PARTIAL),
            QRectF(10, 20, 90, 12));
}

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
  EXPECT_FALSE(veltrio::fillRects(QImage(), 1.0, {}, gray));
  EXPECT_FALSE(veltrio::fillRects(white, -1.0, {}, gray));
}
