/*
 * Tests the setup step that compiles entity patterns with PCRE, builds the four character-class
 * expressions, and derives type codes and confidence levels, each paired with a release function.
 * The fixture owns a zeroed structure, loads entities from an unquoted-key text, and in TearDown
 * releases everything in the reverse order of initialisation. The cases show that failed patterns
 * leave null gaps, that repeated initialisation replaces rather than adds, and that null handles
 * are ignored.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CompiledExpressions.h"
#include "engine/DocConfiguration.h"
#include "engine/TextHelpers.h"

namespace veltrio {
namespace {

// A missing file gives an empty string, which the parse assertion then rejects.
std::string read_data(const char* name) {
  std::ifstream in(std::string(VELTRIO_SOURCE_DIR) + "/tests/engine/data/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private configuration structure with entities loaded from a text; all
// derived data and the arenas are released at the end of each test.
class ExpressionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    uninitialize_other_information(&s_);
    uninitialize_global_expression(&s_);
    uninitialize_entity_expression(&s_);
    free_entity_config(&s_.entities);
  }
  // Wraps the entries in an Entities list so each test passes only the entity objects.
  void load(const std::string& entities) {
    ASSERT_EQ(parse_entity_config(&s_.entities, ("{Entities: [" + entities + "]}").c_str(), "../"),
              0);
  }
  // A non-negative return counts as a match.
  bool matches(const _Entity& entity, int index, const char* subject) {
    return pcre_exec(entity.compiledPatterns[index], nullptr, subject) >= 0;
  }

  // Value-initialised so every pointer and count starts at zero before any load.
  _DocumentClassifierStructure s_{};
};

TEST_F(ExpressionsTest, PatternsCompileInOrderWithGapsForBadOnes) {
  load(R"({Name: "A", Pattern: ["\\d{4}", "(", "^PAN$"]},
          {Name: "B", Pattern: [null, "X"]},
          {Name: "C"})");
  initialize_entity_expression(&s_);
  const _Entity& a = s_.entities[0];
  // The compiled array keeps one slot per configured pattern, in order, with null where
  // compilation failed.
  ASSERT_NE(a.compiledPatterns, nullptr);
  EXPECT_NE(a.compiledPatterns[0], nullptr);
  EXPECT_EQ(a.compiledPatterns[1], nullptr);  // unbalanced parenthesis
  EXPECT_NE(a.compiledPatterns[2], nullptr);
  EXPECT_TRUE(matches(a, 0, "NO 1234"));
  EXPECT_FALSE(matches(a, 0, "NO 123"));
  EXPECT_FALSE(matches(a, 1, "("));
  EXPECT_TRUE(matches(a, 2, "PAN"));
  EXPECT_FALSE(matches(a, 2, "A PAN"));

  const _Entity& b = s_.entities[1];
  EXPECT_EQ(b.compiledPatterns[0], nullptr);  // a null entry never matches
  EXPECT_FALSE(matches(b, 0, ""));
  EXPECT_TRUE(matches(b, 1, "AXE"));
  // An entity with no patterns gets no array at all.
  EXPECT_EQ(s_.entities[2].compiledPatterns, nullptr);
}

TEST_F(ExpressionsTest, TypeCodesAndLevels) {
  load(R"({Type: ["alpha", "Numeric", "DATE"], Confidence: "high"},
          {Type: ["ALPHA_NUMERIC", "ALPHA_SPECIAL", "ALPHA_NUMERIC_SPECIAL", "NUMERIC_SPECIAL",
                  "SPECIAL", "space", "", null], Confidence: "Medium"},
          {Confidence: "LOW"},
          {Confidence: "VERY HIGH"},
          {Name: "no confidence"})");
  initailize_other_information(&s_);
  auto codes = [](const _Entity& e) {
    return std::vector<int32_t>(e.typeCodes, e.typeCodes + e.TypeCount);
  };
  // Type names ignore case: alpha gives 1 and Numeric gives 2, while the unknown DATE gives 0.
  EXPECT_EQ(codes(s_.entities[0]), (std::vector<int32_t>{1, 2, 0}));
  // All four mixed classes share code 3 and space gives 4; empty and null names give 0.
  EXPECT_EQ(codes(s_.entities[1]), (std::vector<int32_t>{3, 3, 3, 3, 3, 4, 0, 0}));
  EXPECT_EQ(s_.entities[2].typeCodes, nullptr);
  std::vector<int32_t> levels;
  for (int i = 0; i < s_.entityCount; ++i) levels.push_back(s_.entities[i].level);
  // Confidence high, medium and low give 1, 2 and 3; an unknown or missing value gives 0.
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 3, 0, 0}));

  uninitialize_other_information(&s_);
  EXPECT_EQ(s_.entities[0].typeCodes, nullptr);
}

TEST_F(ExpressionsTest, CharacterClassExpressions) {
  initialize_global_expression(&s_);
  std::vector<int32_t> keys;
  for (const auto& [code, compiled] : s_.globalExpressions) keys.push_back(code);
  // The map iterates in ascending code order, giving exactly codes 1 to 4.
  ASSERT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 4}));

  struct Case {
    const char* line;
    bool letter, digit, other, space;
  };
  const Case cases[] = {
      {"AB", true, false, false, false}, {"12", false, true, false, false},
      {"--", false, false, true, false}, {"A\t1", true, true, false, true},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    auto has = [&](int32_t code) {
      return pcre_exec(s_.globalExpressions.at(code), nullptr, c.line) >= 0;
    };
    EXPECT_EQ(has(CHAR_CLASS_ALPHA), c.letter) << c.line;
    EXPECT_EQ(has(CHAR_CLASS_NUMERIC), c.digit) << c.line;
    EXPECT_EQ(has(CHAR_CLASS_SPECIAL), c.other) << c.line;
    EXPECT_EQ(has(CHAR_CLASS_SPACE), c.space) << c.line;
  }

  // A code already present keeps its expression.
  pcre* first = s_.globalExpressions.at(1);
  initialize_global_expression(&s_);
  EXPECT_EQ(s_.globalExpressions.at(1), first);
  EXPECT_EQ(s_.globalExpressions.size(), 4u);

  uninitialize_global_expression(&s_);
  EXPECT_TRUE(s_.globalExpressions.empty());
}

TEST_F(ExpressionsTest, InitialisingTwiceReplacesWithoutLeaking) {
  load(R"({Pattern: ["A"], Type: ["ALPHA"], Confidence: "LOW"})");
  // A second pass must replace the first results; the pattern still matches afterwards.
  for (int i = 0; i < 2; ++i) {
    initialize_entity_expression(&s_);
    initailize_other_information(&s_);
  }
  EXPECT_TRUE(matches(s_.entities[0], 0, "A"));
  EXPECT_EQ(s_.entities[0].typeCodes[0], 1);
  uninitialize_entity_expression(&s_);
  // A second release finds nothing to free and leaves the array null.
  uninitialize_entity_expression(&s_);  // nothing left to release
  EXPECT_EQ(s_.entities[0].compiledPatterns, nullptr);
}

TEST_F(ExpressionsTest, NullHandleAndNoEntitiesDoNothing) {
  initialize_entity_expression(nullptr);
  initialize_global_expression(nullptr);
  initailize_other_information(nullptr);
  uninitialize_other_information(nullptr);
  uninitialize_global_expression(nullptr);
  uninitialize_entity_expression(nullptr);
  initialize_entity_expression(&s_);
  initailize_other_information(&s_);
  EXPECT_EQ(s_.entities, nullptr);
}

TEST_F(ExpressionsTest, SampleEntitiesInBridgeOrder) {
  ASSERT_EQ(parse_entity_config(&s_.entities, read_data("Conf_Entity.json").c_str(), "../"), 0);
  initialize_entity_expression(&s_);
  initialize_global_expression(&s_);
  initailize_other_information(&s_);

  struct Case {
    const char* entity;
    const char* line;
    bool match;
  };
  // Rows pair the shipped patterns with near misses, such as a number starting with 1 or the ABCDE
  // form, that must not match.
  const Case cases[] = {
      {"AADHAAR_NUMBER", "2345 6789 0123", true},  {"AADHAAR_NUMBER", "2345-6789-0123", true},
      {"AADHAAR_NUMBER", "1234 5678 9012", false}, {"PAN_NUMBER", "ABCPE1234F", true},
      {"PAN_NUMBER", "ABCDE1234F", false},         {"DATE", "DOB: 01/02/1990", true},
      {"PINCODE", "BENGALURU 560 001", true},      {"GENDER", "FEMALE", true},
  };
  for (const Case& c : cases) {
    const _Entity* entity = nullptr;
    for (int i = 0; i < s_.entityCount && entity == nullptr; ++i) {
      if (std::string(s_.entities[i].Name) == c.entity) entity = &s_.entities[i];
    }
    ASSERT_NE(entity, nullptr) << c.entity;
    bool any = false;
    for (int p = 0; p < entity->PatternCount; ++p) {
      ASSERT_NE(entity->compiledPatterns[p], nullptr) << c.entity << " pattern " << p;
      any = any || matches(*entity, p, c.line);
    }
    EXPECT_EQ(any, c.match) << c.entity << " on " << c.line;
  }
  EXPECT_EQ(s_.entities[0].level, 1);
  EXPECT_EQ(s_.entities[0].typeCodes[1], 3);
  EXPECT_EQ(s_.globalExpressions.size(), 4u);
}

TEST(EntityCodes, LookupsIgnoreCase) {
  // Lookups ignore case but not spaces, so "ALPHA " is unknown; null gives the default code or
  // level.
  EXPECT_EQ(entity_type_code("numeric_special"), CHAR_CLASS_SPECIAL);
  EXPECT_EQ(entity_type_code("ALPHA "), CHAR_CLASS_NONE);
  EXPECT_EQ(entity_type_code(nullptr), CHAR_CLASS_NONE);
  EXPECT_EQ(entity_confidence_level("medium"), 2);
  EXPECT_EQ(entity_confidence_level("HIGHEST"), 0);
  EXPECT_EQ(entity_confidence_level(nullptr), 0);
}

}  // namespace
}  // namespace veltrio
