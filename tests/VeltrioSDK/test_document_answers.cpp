// JSON answers: level labels, member contents, last-one-wins maps, escaping
// and invalid UTF-8.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>

#include "VeltrioSDK/DocumentAnswers.h"

namespace veltrio {
namespace {

// An absent answer is parsed as empty text, so the test records a failure instead of throwing from
// value(). A parse error prints the text, and a document that is not an object gives an empty
// object.
QJsonObject parsed(const std::optional<std::string>& text) {
  EXPECT_TRUE(text.has_value());
  QJsonParseError error{};
  QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(text.value_or("")), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.value_or("");
  EXPECT_TRUE(document.isObject());
  return document.object();
}

// Fixes classification to true and the sub-form to "PAN_CARD", which is why DESCRIPTION reads
// PAN_CARD in the detection test. Key pairs default to none.
ResultDocument result(std::string name, std::string confidence, std::vector<KeyValuePair> docs,
                      std::vector<KeyValuePair> keys = {}) {
  ResultDocument r;
  r.documentName = std::move(name);
  r.confidence = std::move(confidence);
  r.classification = true;
  r.subFormName = "PAN_CARD";
  r.predictedDocs = std::move(docs);
  r.keyValue = std::move(keys);
  return r;
}

struct LabelCase {
  const char* name;
  std::optional<std::string> level;
  std::string label;
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class LevelLabel : public testing::TestWithParam<LabelCase> {};

// Only the exact texts "1", "2" and "3" get a level. Every other case, such as "01", " 1", "1.0",
// empty or absent, falls to UNKNOWN.
TEST_P(LevelLabel, MapsWholeTextExactly) {
  EXPECT_EQ(levelLabel(GetParam().level), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LevelLabel,
    testing::Values(LabelCase{"one", "1", "HIGH"}, LabelCase{"two", "2", "MEDIUM"},
                    LabelCase{"three", "3", "LOW"}, LabelCase{"zero", "0", "UNKNOWN"},
                    LabelCase{"seven", "7", "UNKNOWN"}, LabelCase{"leadingZero", "01", "UNKNOWN"},
                    LabelCase{"decimal", "1.0", "UNKNOWN"},
                    LabelCase{"leadingBlank", " 1", "UNKNOWN"}, LabelCase{"empty", "", "UNKNOWN"},
                    LabelCase{"absent", std::nullopt, "UNKNOWN"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// A result with no name and no sub-form still answers with six members. TYPE and DESCRIPTION are
// empty, a confidence of "0" gives UNKNOWN, and a detection answer carries no KEY_VALUES.
TEST(DetectionAnswer, NoKindPredictedStillAnswersWithEmptyTexts) {
  ResultDocument none;
  none.classification = true;
  none.confidence = "0";
  none.subFormName = std::nullopt;
  QJsonObject answer = parsed(createDetectionJSON(none));
  EXPECT_EQ(answer.value("STATUS"), QJsonValue(true));
  EXPECT_EQ(answer.value("TYPE"), QJsonValue(""));
  EXPECT_EQ(answer.value("DESCRIPTION"), QJsonValue(""));
  EXPECT_EQ(answer.value("CONFIDENCE"), QJsonValue("UNKNOWN"));
  EXPECT_EQ(answer.value("OCR_QUALITY"), QJsonValue("DEFAULT"));
  EXPECT_EQ(answer.value("PREDICTED_DOCS"), QJsonValue(QJsonObject{}));
  EXPECT_FALSE(answer.contains("KEY_VALUES"));
  EXPECT_EQ(answer.size(), 6);
}

// AADHAAR comes first with "3", then with "2"; the later pair gives MEDIUM. VOTER's "7" has no
// label and becomes UNKNOWN. The nameless pair is dropped, which leaves three members.
TEST(DetectionAnswer, LabelsEachKindAndTheLastPairOfAKindWins) {
  ResultDocument r = result(
      "PAN", "1",
      {{"AADHAAR", "3"}, {"PAN", "1"}, {"VOTER", "7"}, {"AADHAAR", "2"}, {std::nullopt, "1"}});
  QJsonObject answer = parsed(createDetectionJSON(r));
  EXPECT_EQ(answer.value("TYPE"), QJsonValue("PAN"));
  EXPECT_EQ(answer.value("DESCRIPTION"), QJsonValue("PAN_CARD"));
  EXPECT_EQ(answer.value("CONFIDENCE"), QJsonValue("HIGH"));
  EXPECT_EQ(answer.value("PREDICTED_DOCS"),
            QJsonValue(QJsonObject{{"AADHAAR", "MEDIUM"}, {"PAN", "HIGH"}, {"VOTER", "UNKNOWN"}}));
}

// NAME keeps its later value "RAVI KUMAR". DOB's last pair has no value, so the key disappears
// although an earlier pair had one. FATHER never has a value, and the nameless pair is dropped.
// The seven members are the six of a detection answer plus KEY_VALUES.
TEST(ExtractionAnswer, LastPairOfAKeyWinsAndAValuelessLastPairDropsIt) {
  ResultDocument r = result("PAN", "2", {{"PAN", "2"}},
                            {{"NAME", "RAVI"},
                             {"NAME", "RAVI KUMAR"},
                             {"DOB", "01/02/1990"},
                             {"DOB", std::nullopt},
                             {"FATHER", std::nullopt},
                             {std::nullopt, "lost"}});
  QJsonObject answer = parsed(createExtractionJSON(r));
  EXPECT_EQ(answer.value("KEY_VALUES"), QJsonValue(QJsonObject{{"NAME", "RAVI KUMAR"}}));
  EXPECT_EQ(answer.value("CONFIDENCE"), QJsonValue("MEDIUM"));
  EXPECT_EQ(answer.size(), 7);
}

// Empty lists still produce both members, as empty objects rather than missing ones.
TEST(ExtractionAnswer, EmptyListsGiveEmptyObjects) {
  QJsonObject answer = parsed(createExtractionJSON(result("", "0", {})));
  EXPECT_EQ(answer.value("PREDICTED_DOCS"), QJsonValue(QJsonObject{}));
  EXPECT_EQ(answer.value("KEY_VALUES"), QJsonValue(QJsonObject{}));
}

// find takes the first occurrence of each quoted name, and the values "PAN", "1" and "A" contain
// none of them. Rising positions therefore prove the member order in the raw text.
TEST(ExtractionAnswer, MembersFollowTheBuildingOrder) {
  std::string text =
      createExtractionJSON(result("PAN", "1", {{"PAN", "1"}}, {{"NAME", "A"}})).value();
  std::vector<size_t> at;
  for (const char* key : {"\"STATUS\"", "\"DESCRIPTION\"", "\"TYPE\"", "\"CONFIDENCE\"",
                          "\"OCR_QUALITY\"", "\"PREDICTED_DOCS\"", "\"KEY_VALUES\""}) {
    at.push_back(text.find(key));
    ASSERT_NE(at.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
}

// In the raw text each slash is written as \/. A key or value that already holds a backslash
// before a slash reads back unchanged, so its backslash is escaped too.
TEST(ExtractionAnswer, SlashesAreEscapedAndReadBackUnchanged) {
  std::string text =
      createExtractionJSON(result("PAN", "1", {}, {{"DOB", "01/02/2024"}, {"P\\/Q", "a\\/b"}}))
          .value();
  EXPECT_NE(text.find(R"("01\/02\/2024")"), std::string::npos) << text;
  QJsonObject keys = parsed(text).value("KEY_VALUES").toObject();
  EXPECT_EQ(keys.value("DOB"), QJsonValue("01/02/2024"));
  EXPECT_EQ(keys.value("P\\/Q"), QJsonValue("a\\/b"));
}

// The lone bytes 0xff and 0xfe and the truncated sequence at 0xc3 each read back as U+FFFD. A
// newline, a tab, a quote, a control byte and an embedded NUL survive unchanged. Both
// PREDICTED_DOCS keys become U+FFFD, so the "3" pair wins and gives LOW.
TEST(ExtractionAnswer, InvalidUtf8BecomesReplacementCharacters) {
  std::string nul("A\0B", 3);
  ResultDocument r = result("PAN\xff", "1", {{"\xfe", "1"}, {"\xff", "3"}},
                            {{"NAME", "RAVI\xc3"}, {"LINE", "x\n\t\"y\x01"}, {"NUL", nul}});
  QJsonObject answer = parsed(createExtractionJSON(r));
  const QString bad(QChar(0xFFFD));
  EXPECT_EQ(answer.value("TYPE"), QJsonValue("PAN" + bad));
  // Two keys that both read as U+FFFD make one member, the later one.
  EXPECT_EQ(answer.value("PREDICTED_DOCS"), QJsonValue(QJsonObject{{bad, "LOW"}}));
  QJsonObject keys = answer.value("KEY_VALUES").toObject();
  EXPECT_EQ(keys.value("NAME"), QJsonValue("RAVI" + bad));
  EXPECT_EQ(keys.value("LINE"), QJsonValue("x\n\t\"y\x01"));
  // Builds the expected string with an explicit length of 3, so the NUL in the middle is compared
  // too rather than ending the string.
  EXPECT_EQ(keys.value("NUL").toString(), QString::fromUtf8(nul.data(), 3));
}

struct VerifyCase {
  const char* name;
  bool verified;
  std::optional<std::string> confidence;
  const char* description;
  const char* label;
  friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class VerificationAnswer : public testing::TestWithParam<VerifyCase> {};

// The comparison is of whole objects, so any extra member or any different value fails the case.
TEST_P(VerificationAnswer, HasFourMembers) {
  const VerifyCase& c = GetParam();
  QJsonObject answer = parsed(createVerificationJSON(c.verified, c.confidence));
  EXPECT_EQ(answer, (QJsonObject{{"STATUS", c.verified},
                                 {"DESCRIPTION", c.description},
                                 {"CONFIDENCE", c.label},
                                 {"OCR_QUALITY", "DEFAULT"}}));
}

// The confidence text "UNKNOWN" and an absent confidence both give the UNKNOWN label, whatever the
// outcome.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, VerificationAnswer,
    testing::Values(VerifyCase{"verifiedMedium", true, "2", "Verified Successfully", "MEDIUM"},
                    VerifyCase{"failedUnknown", false, "UNKNOWN", "Verification Failed", "UNKNOWN"},
                    VerifyCase{"verifiedAbsent", true, std::nullopt, "Verified Successfully",
                               "UNKNOWN"}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrio
