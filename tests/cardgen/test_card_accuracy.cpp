// The shipped configuration on the fixture cards, read by the real recognizer
// and the engine as the front end runs them. Floors are set a little below
// what the cards measured when the configuration was tuned (kinds and
// sub-forms 100 %, fields 89.7 %, kinds at HIGH 100 %).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <map>
#include <utility>

#include "tools/cardgen/CardCheck.h"

using namespace veltrio;
using namespace veltrio::cardgen;

namespace {

const QString kFixtures = QStringLiteral(VELTRIO_SOURCE_DIR "/tests/cardgen/fixtures");

struct Reading {
  std::vector<QJsonObject> truths;
  std::vector<CardAnswer> answers;
};

// Every fixture card read once for all the tests of this file.
const Reading& reading() {
  static const Reading r = [] {
    Reading out;
    QFile file(kFixtures + "/truth.json");
    if (!file.open(QIODevice::ReadOnly)) return out;
    std::vector<Image> images;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll())["cards"].toArray()) {
      std::optional<Image> image = Image::fromFile(kFixtures + "/" + v["file"].toString());
      images.push_back(image ? *image : Image());
      out.truths.push_back(v.toObject());
    }
    CardReader reader(QStringLiteral(VELTRIO_SOURCE_DIR "/assets/config"));
    if (reader.ok()) out.answers = reader.read(images);
    return out;
  }();
  return r;
}

// The recognizer's error when it read none of the cards (no recognition on
// this platform build).
std::string unavailable() {
  const Reading& r = reading();
  for (const CardAnswer& a : r.answers)
    if (a.error.empty()) return "";
  return r.answers.empty() ? "" : r.answers.front().error;
}

#define SKIP_WITHOUT_RECOGNITION()                 \
  if (std::string e = unavailable(); !e.empty()) { \
    GTEST_SKIP() << e;                             \
  }

Tally total() {
  Tally all;
  const Reading& r = reading();
  for (std::size_t i = 0; i < r.answers.size(); ++i) all.add(score(r.answers[i], r.truths[i]));
  return all;
}

}  // namespace

// One test: ctest runs every test in its own process, and reading the cards
// is the cost.
TEST(CardAccuracy, ShippedConfigurationOnTheFixtureCards) {
  SKIP_WITHOUT_RECOGNITION();
  const Reading& r = reading();
  ASSERT_GE(r.truths.size(), 30u);
  ASSERT_EQ(r.answers.size(), r.truths.size()) << "configuration did not load";
  for (std::size_t i = 0; i < r.answers.size(); ++i)
    EXPECT_TRUE(r.answers[i].recognised) << qPrintable(r.truths[i]["file"].toString());

  // Kinds, sub-forms and fields above their floors.
  Tally t = total();
  ASSERT_GT(t.cards, 0);
  EXPECT_GE(100.0 * t.kindRight / t.cards, 97.0);
  EXPECT_GE(100.0 * t.subformRight / t.cards, 95.0);
  EXPECT_GE(100.0 * t.fieldsRight / t.fields, 90.0);

  // The level means something: a card given its kind is given it at HIGH,
  // with at most one card of a layout below.
  ASSERT_GT(t.cards, t.negatives);
  EXPECT_GE(100.0 * t.high / (t.cards - t.negatives), 90.0);
  std::map<QString, std::pair<int, int>> byLayout;  // cards, of them at HIGH
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    if (r.truths[i]["kind"].toString().isEmpty()) continue;
    auto& [cards, high] = byLayout[r.truths[i]["layout"].toString()];
    ++cards;
    high += score(r.answers[i], r.truths[i]).high;
  }
  for (const auto& [layout, counts] : byLayout)
    EXPECT_GE(counts.second, counts.first - 1) << qPrintable(layout);

  // Pages that are no card get no kind.
  EXPECT_GE(t.negatives, 5);
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    if (r.truths[i]["kind"].toString().isEmpty()) {
      EXPECT_EQ(r.answers[i].kind, "") << qPrintable(r.truths[i]["file"].toString());
    }
  }

  // A value is the value or nothing: never a label, never the whole line
  // around it.
  const std::map<std::string, QRegularExpression> shapes = {
      {"AADHAAR_NO", QRegularExpression("^[2-9]\\d{3} ?\\d{4} ?\\d{4}$")},
      {"PAN_NO", QRegularExpression("^[A-Z]{5}\\d{4}[A-Z]$")},
      {"EPIC_NO", QRegularExpression("^[A-Z]{3}\\d{7}$")},
      {"PASSPORT_NO", QRegularExpression("^[A-Z]\\d{7}$")},
      {"DL_NO", QRegularExpression("^[A-Z]{2}[- ]?\\d{2} ?\\d{11}$")},
      {"DOB", QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$")},
      {"DATE_OF_EXPIRY", QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$")},
      {"VALID_TILL", QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$")},
      {"GENDER", QRegularExpression("^(MALE|FEMALE)$")},
      {"SEX", QRegularExpression("^[MF]$")},
  };
  const QRegularExpression label("NAME|FATHER|BIRTH|DOB|ADDRESS|SIGNATURE|PAN:|NO:");
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    for (const auto& [key, value] : r.answers[i].fields) {
      if (value.empty()) continue;
      SCOPED_TRACE(r.truths[i]["file"].toString().toStdString() + " " + key + " = " + value);
      const QString v = QString::fromStdString(value).trimmed();
      auto shape = shapes.find(key);
      if (shape != shapes.end()) {
        EXPECT_TRUE(shape->second.match(v).hasMatch());
      }
      if (key != "ADDRESS") {
        EXPECT_FALSE(label.match(v).hasMatch());
      }
    }
  }
}
