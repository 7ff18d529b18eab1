/*
 * Tests the card generator's helpers and the synthetic cards it makes: Verhoeff and
 * machine-readable-zone check digits, an Exif orientation segment written into JPEG bytes, and
 * cards built by makeCard or makeTiltedCard from a layout, a condition and a seed. Each card
 * carries its encoded file bytes, an upright image and a JSON truth record, and the tests check
 * that these agree with each other. The truth is also checked for repeatability per seed, tilt
 * angles, pages without a kind, name round trips and the variety of licence lines and wordings.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <map>
#include <set>

#include "tools/cardgen/CardGenerator.h"

using namespace veltrio::cardgen;

// Verhoeff catches every single-digit error and every swap of neighbours: changing the last digit
// of "123451" or swapping its 5 and 1 both fail. Empty input and input with a non-digit are never
// valid.
TEST(CardCheckDigits, VerhoeffKnownNumbersAndSingleDigitErrors) {
  EXPECT_EQ(verhoeffDigit("236"), '3');
  EXPECT_TRUE(verhoeffValid("2363"));
  EXPECT_EQ(verhoeffDigit("12345"), '1');
  EXPECT_TRUE(verhoeffValid("123451"));
  EXPECT_FALSE(verhoeffValid("123452"));
  EXPECT_FALSE(verhoeffValid("123415"));  // swapped neighbours
  EXPECT_FALSE(verhoeffValid(""));
  EXPECT_FALSE(verhoeffValid("12a4"));
}

// The check digit weights the characters 7, 3, 1 in turn, counts '<' as 0 and keeps the sum mod
// 10. For example, "740812" gives 49+12+0+56+3+2 = 122, so '2', and a field of fillers gives 0.
TEST(CardCheckDigits, MachineReadableZoneFields) {
  EXPECT_EQ(mrzCheckDigit("L898902C3"), '6');
  EXPECT_EQ(mrzCheckDigit("740812"), '2');
  EXPECT_EQ(mrzCheckDigit("120415"), '9');
  EXPECT_EQ(mrzCheckDigit("<<<<<<<<<<<<<<"), '0');
}

// A 40×20 white JPEG is tagged and read back, so both the raw bytes and Qt's reading of them are
// checked.
TEST(CardExif, OrientationSegmentIsReadBack) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "jpeg"));
  for (auto [tag, expected] : {std::pair{6, QImageIOHandler::TransformationRotate90},
                               std::pair{8, QImageIOHandler::TransformationRotate270},
                               std::pair{3, QImageIOHandler::TransformationRotate180}}) {
    QByteArray tagged = withExifOrientation(jpeg, tag);
    QBuffer in(&tagged);
    QImageReader reader(&in, "jpeg");
    EXPECT_EQ(reader.transformation(), expected) << "tag " << tag;
    reader.setAutoTransform(true);
    // Tags 6 and 8 turn the image a quarter turn, so auto-transform yields 20×40; tag 3 turns it
    // half way and keeps 40×20.
    EXPECT_EQ(reader.read().size(), QSize(tag == 3 ? 40 : 20, tag == 3 ? 20 : 40)) << "tag " << tag;
  }
  // Bytes that are not a JPEG come back unchanged.
  EXPECT_EQ(withExifOrientation("not a jpeg", 6), QByteArray("not a jpeg"));
}

// The seed fixes every random choice: seed 42 twice gives identical bytes and truth, while seed 43
// gives another PAN number.
TEST(SyntheticCards, SameSeedSameCardOtherSeedOtherPerson) {
  Card a = makeCard(Layout::panNew, Condition::photo, 42);
  Card b = makeCard(Layout::panNew, Condition::photo, 42);
  Card c = makeCard(Layout::panNew, Condition::photo, 43);
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.truth, b.truth);
  EXPECT_NE(a.truth["fields"].toObject()["PAN_NO"], c.truth["fields"].toObject()["PAN_NO"]);
}

TEST(SyntheticCards, AadhaarTruthHoldsAValidNumberAndItsBoxInsideTheImage) {
  for (Condition condition : allConditions()) {
    for (Layout layout : {Layout::aadhaarFront, Layout::aadhaarBack}) {
      Card card = makeCard(layout, condition, 7);
      SCOPED_TRACE(qPrintable(layoutName(layout) + " " + conditionName(condition)));
      QString number = card.truth["fields"].toObject()["AADHAAR_NO"].toString();
      // The number is three groups of four with a first digit of 2 to 9, and it passes Verhoeff
      // once the spaces are removed.
      EXPECT_TRUE(QRegularExpression("^[2-9]\\d{3} \\d{4} \\d{4}$").match(number).hasMatch());
      EXPECT_TRUE(verhoeffValid(QString(number).remove(' ').toStdString()));
      QJsonArray boxes = card.truth["aadhaarBoxes"].toArray();
      ASSERT_EQ(boxes.size(), 1);
      QJsonObject box = boxes[0].toObject();
      QRect r(box["x"].toInt(), box["y"].toInt(), box["width"].toInt(), box["height"].toInt());
      EXPECT_TRUE(card.upright.rect().contains(r));
      // A tilted card's box is the axis-aligned hull of a turned strip, which can be tall, so the
      // shape check is left out for steep photos.
      if (condition != Condition::steep) {
        EXPECT_GT(r.width(), r.height() * 4);
      }
      QImage decoded = QImage::fromData(card.file);
      ASSERT_FALSE(decoded.isNull());
      int orientation = card.truth["orientation"].toInt();
      // Orientations 6 and 8 store the image turned a quarter, so the decoded size is the upright
      // size transposed.
      EXPECT_EQ(orientation == 6 || orientation == 8 ? decoded.size().transposed() : decoded.size(),
                card.upright.size());
    }
  }
}

struct SteepCase {
  const char* name;
  double degrees;
};

// gtest prints a case by its name instead of dumping its bytes.
void PrintTo(const SteepCase& c, std::ostream* os) { *os << c.name; }

class SteepTilt : public testing::TestWithParam<SteepCase> {};

// The whole card stays in the photo, and the number's box turns with it.
TEST_P(SteepTilt, TurnsTheCardAndItsNumberBoxByTheAngle) {
  const double degrees = GetParam().degrees;
  Card card = makeTiltedCard(Layout::aadhaarFront, degrees, 11);
  EXPECT_EQ(card.truth["condition"].toString(), "steep");
  EXPECT_DOUBLE_EQ(card.truth["effects"].toObject()["angle"].toDouble(), degrees);
  // The quad holds four corners as x, y pairs, eight numbers in all, and each corner must lie
  // inside the upright image.
  const QJsonArray quad = card.truth["aadhaarBoxes"].toArray()[0].toObject()["quad"].toArray();
  ASSERT_EQ(quad.size(), 8);
  for (int i = 0; i < 8; i += 2)
    EXPECT_TRUE(
        QRectF(card.upright.rect()).contains(QPointF(quad[i].toDouble(), quad[i + 1].toDouble())));
  // Slope of the first edge, from corner (0,1) to corner (2,3). Because image y grows downward, a
  // positive angle is clockwise on screen, which matches the case names.
  const double slope =
      std::atan2(quad[3].toDouble() - quad[1].toDouble(), quad[2].toDouble() - quad[0].toDouble()) *
      180 / M_PI;
  EXPECT_NEAR(slope, degrees, 2.0);  // the view from the side bends it a little
}

INSTANTIATE_TEST_SUITE_P(
    Angles, SteepTilt,
    testing::Values(SteepCase{"TenClockwise", 10}, SteepCase{"FifteenAnticlockwise", -15},
                    SteepCase{"TwentyClockwise", 20}, SteepCase{"TwentyAnticlockwise", -20}),
    [](const testing::TestParamInfo<SteepCase>& info) { return info.param.name; });

// Across seeds 1 to 12, a steep card's tilt magnitude stays between 10 and 20 degrees, in either
// direction.
TEST(SyntheticCards, SteepConditionTurnsTenToTwentyDegrees) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const double angle = makeCard(Layout::panNew, Condition::steep, seed)
                             .truth["effects"]
                             .toObject()["angle"]
                             .toDouble();
    EXPECT_GE(std::abs(angle), 10) << seed;
    EXPECT_LE(std::abs(angle), 20) << seed;
  }
}

// Each of the five non-card layouts, made clean, has an empty kind and an empty field object.
TEST(SyntheticCards, PagesThatAreNoCardHaveNoKind) {
  for (Layout layout : {Layout::invoice, Layout::letter, Layout::bankStatement, Layout::cheque,
                        Layout::orderPage}) {
    Card card = makeCard(layout, Condition::clean, 3);
    EXPECT_EQ(card.truth["kind"].toString(), "") << qPrintable(layoutName(layout));
    EXPECT_TRUE(card.truth["fields"].toObject().isEmpty());
  }
}

TEST(SyntheticCards, NamesRoundTrip) {
  for (Layout l : allLayouts()) EXPECT_EQ(layoutFromName(layoutName(l)), l);
  for (Condition c : allConditions()) EXPECT_EQ(conditionFromName(conditionName(c)), c);
  // Names that no layout or condition carries convert to nothing.
  EXPECT_FALSE(layoutFromName("ration-card"));
  EXPECT_FALSE(conditionFromName("fog"));
}

// Licences differ as real ones do: each optional line is printed on some
// licences and left out on others, each varied line is printed in every one
// of its wordings on some, and the truth says which.
TEST(SyntheticCards, LicencesVaryTheirOptionalLinesAndWordings) {
  // For each optional line, the set of printed flags seen; a size of 2 means the line was printed
  // on some licences and left out on others across the 60 seeds.
  std::map<QString, std::set<bool>> seen;
  std::map<QString, std::set<QString>> worded;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const QJsonObject truth = makeCard(Layout::drivingLicence, Condition::clean, seed).truth;
    const QJsonObject optional = truth["optional"].toObject();
    EXPECT_EQ(optional.size(), 6) << seed;
    for (auto it = optional.begin(); it != optional.end(); ++it)
      seen[it.key()].insert(it.value().toBool());
    const QJsonObject wording = truth["wording"].toObject();
    EXPECT_EQ(wording.size(), 9) << seed;
    for (auto it = wording.begin(); it != wording.end(); ++it)
      worded[it.key()].insert(it.value().toString());
  }
  for (const char* line : {"blood group", "address", "signature line", "photo caption",
                           "heading prefix", "union line"})
    EXPECT_EQ(seen[line].size(), 2u) << line;
  // The number of distinct wordings each varied line must show across the 60 licences; these
  // counts are exact, not minimums.
  const std::map<QString, std::size_t> wordings = {
      {"heading", 2},        {"state line", 5},      {"number label", 3},
      {"issue label", 3},    {"validity label", 4},  {"birth label", 3},
      {"relation label", 2}, {"label separator", 3}, {"number spacing", 6}};
  for (const auto& [line, count] : wordings)
    EXPECT_EQ(worded[line].size(), count) << qPrintable(line);
}
