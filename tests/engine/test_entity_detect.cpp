/*
 * Tests clsEntityDetect: the character-class summary of a line, which entity types allow an entity
 * to be tried on a line, the usage and minimum-length gates, and the order, names and levels of
 * hits. detect() installs the given entities process-wide through Configuration and builds a
 * detector over objDocumentClassifier's entity table. Each call therefore replaces the previous
 * entities. Many cases use the pattern "^", which matches any line, so a hit only shows that the
 * entity was tried.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify_support.h"
#include "engine/EntityDetect.h"

namespace veltrio {
namespace {

using testing::Configuration;
using testing::EntitySpec;
using Texts = std::vector<std::string>;

// Detects with the given entities installed as the process-wide ones.
std::vector<_entity_result> detect(const std::vector<EntitySpec>& entities, const char* line) {
  Configuration config;
  config.entities = entities;
  config.install();
  // The detector reads the entity table just installed; the first argument is left empty.
  clsEntityDetect detector("", objDocumentClassifier->entities, objDocumentClassifier->entityCount);
  std::vector<_entity_result> hits;
  detector.PerformMatch(line, hits);
  return hits;
}

Texts names(const std::vector<_entity_result>& hits) {
  Texts out;
  for (const auto& hit : hits) out.push_back(hit.name);
  return out;
}

// Class code 1 means letters only, blanks allowed; 2 means digits only; 3 means any mix or any
// other character; 4 means no letters, digits or others, as with a blank or empty line. Length is
// the byte count, blanks included.
TEST(EntityDetect, SummarisesCharacterClasses) {
  struct Case {
    const char* line;
    int32_t letters, digits, others, space, classCode;
  };
  const Case cases[] = {
      {"ABC", 1, 0, 0, 0, 1},     {"ABC DEF", 1, 0, 0, 1, 1}, {"AB12", 1, 1, 0, 0, 3},
      {"AB-CD", 1, 0, 1, 0, 3},   {"A1-", 1, 1, 1, 0, 3},     {"1234", 0, 1, 0, 0, 2},
      {"12 34", 0, 1, 0, 1, 2},   {"12-34", 0, 1, 1, 0, 3},   {"----", 0, 0, 1, 0, 3},
      {"  ", 0, 0, 0, 1, 4},      {"", 0, 0, 0, 0, 4},
  };
  Configuration config;
  config.install();
  clsEntityDetect detector("", nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    _char_type_summary summary;
    detector.countCharTypes(c.line, summary);
    EXPECT_EQ(summary.hasLetters, c.letters);
    EXPECT_EQ(summary.hasDigits, c.digits);
    EXPECT_EQ(summary.hasOthers, c.others);
    EXPECT_EQ(summary.hasSpace, c.space);
    EXPECT_EQ(summary.classCode, c.classCode);
    EXPECT_EQ(summary.length, static_cast<int32_t>(std::string(c.line).size()));
  }
}

// Without global expressions no character class is found, so AB12 gets class code 4, yet its
// length 4 is still counted.
TEST(EntityDetect, MissingExpressionsCountAsAbsent) {
  ASSERT_TRUE(objDocumentClassifier->globalExpressions.empty());
  clsEntityDetect detector("", nullptr, 0);
  _char_type_summary summary;
  detector.countCharTypes("AB12", summary);
  EXPECT_EQ(summary.classCode, 4);
  EXPECT_EQ(summary.length, 4);
}

// ALPHA is tried on letters and on mixed text such as AB12, but not on digits only. NUMERIC is
// tried only on digits, SPECIAL on punctuation and SPACE only on a blank line. A type name that
// does not fit the line keeps the entity out. In the two-type case, numeric, in lower case, fits
// 1234.
TEST(EntityDetect, TriesEntitiesWhoseTypeFitsTheLine) {
  struct Case {
    Texts types;
    const char* line;
    bool tried;
  };
  const Case cases[] = {
      {{"ALPHA"}, "AB12", true},           {{"ALPHA"}, "ABCD", true},
      {{"ALPHA"}, "1234", false},          {{"ALPHA_NUMERIC"}, "1234", true},
      {{"NUMERIC"}, "ABCD", false},        {{"NUMERIC"}, "1234", true},
      {{"SPACE"}, "----", false},          {{"SPECIAL"}, "----", true},
      {{"DATE"}, "ABCD", false},           {{"DATE", "numeric"}, "1234", true},
      {{"SPACE"}, "   ", true},            {{"ALPHA_SPECIAL"}, "   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.types[0]) + " / " + c.line);
    auto hits = detect({{.name = "ANY", .patterns = {"^"}, .types = c.types}}, c.line);
    EXPECT_EQ(hits.size(), c.tried ? 1u : 0u);
  }
}

// Usage must contain IDENTIFICATION in upper case: lower-case, EXTRACTION-only or absent usage
// keeps the entity out. A minimum of 12 refuses the 11-byte line and accepts 12 bytes, and a
// negative minimum sets no gate.
TEST(EntityDetect, UsageAndMinimumLengthGateDetection) {
  struct Case {
    std::optional<std::string> usage;
    int32_t minLength;
    const char* line;
    bool tried;
  };
  const Case cases[] = {
      {"EXTRACTION,IDENTIFICATION", 0, "12345678901", true},
      {"extraction,identification", 0, "12345678901", false},
      {"EXTRACTION", 0, "12345678901", false},
      {std::nullopt, 0, "12345678901", false},
      {"IDENTIFICATION", 12, "12345678901", false},
      {"IDENTIFICATION", 12, "123456789012", true},
      {"IDENTIFICATION", -5, "12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto hits = detect({{.name = "N",
                         .patterns = {"\\d+"},
                         .types = {"NUMERIC"},
                         .minLength = c.minLength,
                         .usage = c.usage}},
                       c.line);
    EXPECT_EQ(hits.size(), c.tried ? 1u : 0u);
  }
}

// Hits follow entity order, then pattern order, one per matching pattern: PAN_NUMBER hits twice,
// through its first and third patterns. The unbalanced pattern gives no hit. NOTYPE (no types) and
// NOPATTERN are never hit, and names come back upper-cased. Confidence medium gives level 2, LOW
// gives level 3, and none gives level 0.
TEST(EntityDetect, HitsFollowEntityThenPatternOrder) {
  const std::vector<EntitySpec> entities = {
      {.name = "pan_number",
       .patterns = {"[A-Z]{5}\\d{4}[A-Z]", "(unbalanced", "\\d{4}"},
       .types = {"ALPHA_NUMERIC"},
       .confidence = "medium"},
      {.name = "Year", .patterns = {"\\d{4}"}, .types = {"NUMERIC", "ALPHA"}, .confidence = "LOW"},
      {.name = "NOTYPE", .patterns = {"."}},
      {.name = "NOPATTERN", .types = {"ALPHA"}},
      {.name = "NOLEVEL", .patterns = {"^ABC"}, .types = {"ALPHA"}, .confidence = std::nullopt},
  };
  auto hits = detect(entities, "ABCDE1234F");
  EXPECT_EQ(names(hits), (Texts{"PAN_NUMBER", "PAN_NUMBER", "YEAR", "NOLEVEL"}));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].level, 2);
  EXPECT_EQ(hits[2].level, 3);
  EXPECT_EQ(hits[3].level, 0);
  EXPECT_EQ(hits[0].useCount, 0);
}

// An empty entity list and a null line both leave the hit list empty.
TEST(EntityDetect, NoEntitiesNoHits) {
  EXPECT_TRUE(detect({}, "ABCDE1234F").empty());
  clsEntityDetect detector("", nullptr, 0);
  std::vector<_entity_result> hits;
  detector.PerformMatch(nullptr, hits);
  EXPECT_TRUE(hits.empty());
}

}  // namespace
}  // namespace veltrio
