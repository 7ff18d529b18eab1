// Rule steps: movement, inline cut, expression, multi-line values and
// validation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ElementValues.h"
#include "extraction_support.h"

using namespace veltrio;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using veltrio::testing::ExtractionTest;
using veltrio::testing::Line;

namespace {

// Builds the expected stderr text for a message printed once per attempted step.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Printed by a move once for every step it cannot take because the direction is invalid.
const std::string kBadDirection = "Invalid movement direction:[ 255 ]\n";

// One parsing case: the direction returned, the count written back and the exact stderr text.
struct DirectionCase {
  const char* movement;
  int32_t direction;
  int count;
  std::string messages;
};

// A movement is a count and a direction letter (D, U, L, R, or DS for strict down), in either
// case. Only one-digit counts are accepted: 12D writes 12 but returns MOVE_INVALID. A leading
// blank, a bare number or an unknown letter are also invalid, and each prints one message. When
// stoi cannot read a count (no leading digit, empty text, or more than 32 bits), MOVE_UP is
// returned and count is set to -1.
TEST(MovementText, DirectionAndCount) {
  const DirectionCase cases[] = {
      {"2D", MOVE_DOWN, 2, ""},
      {"2d", MOVE_DOWN, 2, ""},
      {"3DS", MOVE_DOWN_STRICT, 3, ""},
      {"1u", MOVE_UP, 1, ""},
      {"1L", MOVE_LEFT, 1, ""},
      {"4R", MOVE_RIGHT, 4, ""},
      {"0U", MOVE_UP, 0, ""},
      {"1X", MOVE_INVALID, 1, "Invalid movement string:[ 1X ]\n"},
      {"12D", MOVE_INVALID, 12, "Invalid movement string:[ 12D ]\n"},
      {"-1U", MOVE_INVALID, -1, "Invalid movement string:[ -1U ]\n"},
      {" 1D", MOVE_INVALID, 1, "Invalid movement string:[  1D ]\n"},
      {"7", MOVE_INVALID, 7, "Invalid movement string:[ 7 ]\n"},
      {"U1", MOVE_UP, -1, "Invalid argument: stoi\n"},
      {"", MOVE_UP, -1, "Invalid argument: stoi\n"},
      // Beyond 32 bits: read as a count that cannot be read.
      {"99999999999D", MOVE_UP, -1, "Invalid argument: stoi\n"},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(c.movement);
    // 42 is a sentinel, so each case shows that the count is always written.
    int count = 42;
    CaptureStderr();
    EXPECT_EQ(getDirectionFromString(c.movement, &count), c.direction);
    EXPECT_EQ(GetCapturedStderr(), c.messages);
    EXPECT_EQ(count, c.count);
  }
}

// ExtractionTest supplies loadRules, layout, column, rule and line, plus the extraction under
// test.
class Movement : public ExtractionTest {};

// One move case per rule: the MOVEMENT text and the text of the line expected to be reached.
struct MoveCase {
  const char* movement;  // null: no MOVEMENT member
  const char* reached;   // null: nothing found
  std::string messages;
};

// Layout: KEY at top left, SIDE to its right, and A1 to A3 stacked below KEY. 2D from KEY passes
// A1 and reaches A2. An unreadable count (-1) or 0U takes no step and returns KEY. An invalid
// direction prints one message per step, but at most 100: 150X prints 100. 9D runs out after A3
// and returns null.
TEST_F(Movement, StepsFromTheAnchor) {
  const MoveCase cases[] = {
      {nullptr, "KEY", ""},
      {"2D", "A2", ""},
      {"2d", "A2", ""},
      {"2DS", "A2", ""},
      {"1R", "SIDE", ""},
      {"0U", "KEY", ""},
      {"1X", "KEY", "Invalid movement string:[ 1X ]\n" + kBadDirection},
      {"12D", "KEY", "Invalid movement string:[ 12D ]\n" + repeat(kBadDirection, 12)},
      {"-1U", "KEY", "Invalid movement string:[ -1U ]\n"},
      {"U1", "KEY", "Invalid argument: stoi\n"},
      {"", "KEY", "Invalid argument: stoi\n"},
      {"99999999999D", "KEY", "Invalid argument: stoi\n"},
      // An unknown direction never moves; a huge count repeats its message
      // a bounded number of times.
      {"150X", "KEY", "Invalid movement string:[ 150X ]\n" + repeat(kBadDirection, 100)},
      {"1U", nullptr, ""},
      {"1L", nullptr, ""},
      {"9D", nullptr, ""},  // runs out of lines after three steps
  };
  std::string rules;
  for (const MoveCase& c : cases) {
    if (!rules.empty()) rules += ", ";
    // A case with no movement becomes an empty rule, so that rule has no MOVEMENT member and
    // doMovement returns the anchor.
    rules += c.movement ? std::string("{ MOVEMENT: \"") + c.movement + "\" }" : "{}";
  }
  loadRules(rules);
  layout({{"KEY", 10, 20, 150, 40},
          {"SIDE", 210, 20, 300, 40},
          {"A1", 10, 40, 150, 60},
          {"A2", 10, 60, 150, 80},
          {"A3", 10, 80, 150, 100}});

  for (size_t i = 0; i < std::size(cases); ++i) {
    const MoveCase& c = cases[i];
    SCOPED_TRACE(c.movement ? c.movement : "(absent)");
    CaptureStderr();
    clsTextDetails* reached = extraction->doMovement(rule(0, 0, static_cast<int>(i)), line(0));
    EXPECT_EQ(GetCapturedStderr(), c.messages);
    if (c.reached) {
      ASSERT_NE(reached, nullptr);
      EXPECT_EQ(reached->text, c.reached);
    } else {
      EXPECT_EQ(reached, nullptr);
    }
  }
}

// The last argument of getFilteredString chooses whether MOVEMENT is applied (1) or the anchor is
// used as is (0).
TEST_F(Movement, MoveFlagAppliesMovementAndFailedMoveGivesNoRecord) {
  _ElementConfig* down = loadRules(R"({ ITYPE: "TEXT", MOVEMENT: "1D" }, { MOVEMENT: "1U" })");
  column({"KEY", "VALUE"});
  auto moved = extraction->getFilteredString(down, line(0), 1);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->values, std::vector<std::string>{"VALUE"});
  // After a move, the record's anchor is the line reached, not the starting line.
  EXPECT_EQ(moved->anchor, line(1));
  EXPECT_EQ(moved->valid, 1);

  auto unmoved = extraction->getFilteredString(down, line(0), 0);
  ASSERT_TRUE(unmoved);
  EXPECT_EQ(unmoved->values, std::vector<std::string>{"KEY"});

  // 1U from the top line reaches nothing, so no record is produced rather than falling back to the
  // anchor.
  EXPECT_FALSE(extraction->getFilteredString(rule(0, 0, 1), line(0), 1));
}

// found is the found-text set on the rule before the call; cases with "" cut by VALUE alone.
struct CutCase {
  const char* anchor;
  const char* value;
  bool filter;
  const char* found;
  const char* expected;
};

class InlineCut : public ExtractionTest {};

// With FILT_TXT, an INLINE rule keeps the text after the first occurrence of the key. The found
// key text, when given, is the cut point instead of VALUE: D0B cuts as DOB would. Leading and
// trailing punctuation is trimmed with or without filtering, e.g. ": NAME / RAVI." becomes "NAME /
// RAVI" unfiltered and RAVI filtered. NO NO 5 cuts at the first NO and leaves NO 5.
TEST_F(InlineCut, ValueAfterTheKey) {
  const CutCase cases[] = {
      {"BIRTH DOB: 12/05/1990", "DOB", true, "", "12/05/1990"},
      {"BIRTH DOB: 12/05/1990", "DOB", false, "", "BIRTH DOB: 12/05/1990"},
      // Page texts are upper case: a lower-case key cuts only through the
      // found key text.
      {"BIRTH DOB: 12/05/1990", "dob", true, "", "BIRTH DOB: 12/05/1990"},
      {"BIRTH DOB: 12/05/1990", "dob", true, "BIRTH DOB", "12/05/1990"},
      {"BIRTH D0B: 12/05/1990", "DOB", true, "D0B", "12/05/1990"},
      {"NO NO 5", "NO", true, "", "NO 5"},
      {": NAME / RAVI.", "NAME", true, "", "RAVI"},
      {": NAME / RAVI.", "NAME", false, "", "NAME / RAVI"},
  };
  std::string rules;
  for (const CutCase& c : cases) {
    if (!rules.empty()) rules += ", ";
    rules += std::string("{ ITYPE: \"TEXT\", STYPE: \"inline\", VALUE: \"") + c.value +
             "\", FILT_TXT: " + (c.filter ? "true" : "false") + " }";
  }
  loadRules(rules);
  std::vector<Line> lines;
  for (size_t i = 0; i < std::size(cases); ++i)
    lines.push_back({cases[i].anchor, 10, 20.0 + 20 * i, 150, 40.0 + 20 * i});
  layout(lines);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const CutCase& c = cases[i];
    SCOPED_TRACE(std::string(c.anchor) + " / " + c.value);
    _ElementConfig* r = rule(0, 0, static_cast<int>(i));
    element_set_found_text(r, c.found);
    auto record = extraction->getFilteredString(r, line(i), 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->values, std::vector<std::string>{c.expected});
    EXPECT_EQ(record->anchor, line(i));
  }
}

// Cutting DOB: leaves nothing, and the value on the next line is not taken, so no record is
// returned.
TEST_F(InlineCut, LineHoldingOnlyTheKeyGivesNoRecord) {
  _ElementConfig* r =
      loadRules(R"({ ITYPE: "TEXT", STYPE: "INLINE", VALUE: "DOB", FILT_TXT: true })");
  column({"DOB:", "12/05/1990"});
  EXPECT_FALSE(extraction->getFilteredString(r, line(0), 0));
}

class Expression : public ExtractionTest {};

// FILT_FUNC runs over the whole anchor text, not over the cut. SUBSTRING(0,5) yields DL NO, which
// the cut text MH12 2011 could not produce. In the last rule, INDEXOF(MH) is 7 and ADD gives 11,
// so SUBSTRING(7,11) takes bytes 7 to 10: MH12. The second argument is therefore an end index.
TEST_F(Expression, RunsOverTheWholeAnchorText) {
  loadRules(R"j(
    { ITYPE: "TEXT", STYPE: "INLINE", VALUE: "DL NO", FILT_TXT: true, FILT_FUNC: "SUBSTRING(0,5)" },
    { ITYPE: "TEXT", STYPE: "INLINE", VALUE: "DL NO", FILT_FUNC: "SUBSTRING(0,5)" },
    { STYPE: "INLINE", VALUE: "DL NO", FILT_TXT: true, FILT_FUNC: "SUBSTRING(INDEXOF(XYZ),2)" },
    { VALUE: "DL NO", FILT_TXT: true, FILT_FUNC: "SUBSTRING(INDEXOF(MH),ADD(INDEXOF(MH),4))",
      MULTILINE: true }
  )j");
  column({"DL NO: MH12 2011", "BELOW"});

  auto computed = extraction->getFilteredString(rule(0, 0, 0), line(0), 0);
  ASSERT_TRUE(computed);
  EXPECT_EQ(computed->values, std::vector<std::string>{"DL NO"});
  // A value produced by an expression has no anchor line.
  EXPECT_EQ(computed->anchor, nullptr);

  // Without FILT_TXT the expression is not run and the cut is not made.
  auto plain = extraction->getFilteredString(rule(0, 0, 1), line(0), 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->values, std::vector<std::string>{"DL NO: MH12 2011"});

  // An empty result gives no record.
  CaptureStderr();
  EXPECT_FALSE(extraction->getFilteredString(rule(0, 0, 2), line(0), 0));
  // Whatever the failed expression prints is drained so it does not leak into later captures.
  GetCapturedStderr();

  // A computed value has no anchor, so nothing is appended below it.
  auto noLines = extraction->getFilteredString(rule(0, 0, 3), line(0), 0);
  ASSERT_TRUE(noLines);
  EXPECT_EQ(noLines->values, std::vector<std::string>{"MH12"});
}

class MultiLine : public ExtractionTest {};

// Lines below the anchor are appended until one matches a named stop entity; that line is kept.
// Unknown names such as NOPE are passed over. Without stop criteria, all four lines are taken, and
// with MULTILINE false, the stop criteria have no effect.
TEST_F(MultiLine, AppendsLinesUntilAStopMatch) {
  loadRules(R"j(
    { ITYPE: "TEXT", VALUE: "ADDRESS", MULTILINE: true, STOP_CRITERIA: ["NOPE", "PINCODE"] },
    { ITYPE: "TEXT", VALUE: "ADDRESS", MULTILINE: true },
    { ITYPE: "TEXT", VALUE: "ADDRESS", MULTILINE: false, STOP_CRITERIA: ["PINCODE"] }
  )j");
  column({"ADDRESS 12 MAIN ROAD", "SECTOR 5", "PUNE 411001", "INDIA"});

  auto stopped = extraction->getFilteredString(rule(0, 0, 0), line(0), 0);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->values,
            (std::vector<std::string>{"ADDRESS 12 MAIN ROAD", "SECTOR 5", "PUNE 411001"}));

  auto all = extraction->getFilteredString(rule(0, 0, 1), line(0), 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->values.size(), 4u);

  auto single = extraction->getFilteredString(rule(0, 0, 2), line(0), 0);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->values.size(), 1u);

  // An anchor that matches the stop pattern itself appends nothing.
  auto anchorStops = extraction->getFilteredString(rule(0, 0, 0), line(2), 0);
  ASSERT_TRUE(anchorStops);
  EXPECT_EQ(anchorStops->values, std::vector<std::string>{"PUNE 411001"});
}

// LINE C lies below an empty band of 20 units, so appending stops at LINE B rather than jumping
// the gap.
TEST_F(MultiLine, NeverSkipsAnEmptyRow) {
  _ElementConfig* r = loadRules(R"({ VALUE: "A", MULTILINE: true })");
  layout({{"LINE A", 10, 20, 150, 40}, {"LINE B", 10, 40, 150, 60}, {"LINE C", 10, 80, 150, 100}});
  auto record = extraction->getFilteredString(r, line(0), 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->values, (std::vector<std::string>{"LINE A", "LINE B"}));
}

class Validation : public ExtractionTest {};

// One rule in JSON form, its anchor text, and the expected values.
struct ValidationCase {
  const char* rule;
  const char* anchor;
  std::vector<std::string> values;  // empty: no record
};

// VPATTERN must be a list: a single string names no entity and nothing validates. DATE accepts the
// slash form but not the dash form. FILT_VPATTERN replaces the value with the matched text.
// Unknown or unusable names are passed over, so NOPE and BROKEN before DATE still validate, while
// BROKEN alone fails. The last two cases show that a TEXT rule's key is put first only when a
// VPATTERN is validated.
TEST_F(Validation, ValuesAgainstEntityPatterns) {
  const ValidationCase cases[] = {
      // A single text names no entity: nothing validates.
      {R"({ VPATTERN: "DATE" })", "DOB 12/05/1990", {}},
      {R"({ VPATTERN: ["DATE"] })", "DOB 12/05/1990", {"DOB 12/05/1990"}},
      {R"({ VPATTERN: ["DATE"] })", "DOB 12-05-1990", {}},
      {R"({ VPATTERN: ["DATE"], FILT_VPATTERN: true })", "DOB 12/05/1990", {"12/05/1990"}},
      {R"({ VPATTERN: ["LONGDATE"], FILT_VPATTERN: true })", "DOB 12/05/1990", {}},
      // Names ignore case and take the first entity of that name.
      {R"({ VPATTERN: ["Date"], FILT_VPATTERN: true })", "DOB 12/05/1990", {"12/05/1990"}},
      {R"({ VPATTERN: ["NOPE", "BROKEN", "DATE"] })", "DOB 12/05/1990", {"DOB 12/05/1990"}},
      {R"({ VPATTERN: ["BROKEN"] })", "(UNCLOSED", {}},
      // With groups, every qualifying substring of the deciding match.
      {R"({ VPATTERN: ["YEAR"], FILT_VPATTERN: true })", "BORN 1990", {"19", "1990", "90"}},
      // TEXT rules outside INLINE put the key itself first.
      {R"({ ITYPE: "TEXT", VALUE: "DOB", FILT_TXT: true, VPATTERN: ["DATE"] })",
       "12/05/1990",
       {"DOB", "12/05/1990"}},
      {R"({ ITYPE: "TEXT", VALUE: "DOB", FILT_TXT: true })", "12/05/1990", {"12/05/1990"}},
  };
  std::string rules;
  std::vector<Line> lines;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!rules.empty()) rules += ", ";
    rules += cases[i].rule;
    // Each rule gets its own line at the same index, so rule i reads line(i).
    lines.push_back({cases[i].anchor, 10, 20.0 + 20 * i, 150, 40.0 + 20 * i});
  }
  loadRules(rules);
  layout(lines);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].rule);
    auto record = extraction->getFilteredString(rule(0, 0, static_cast<int>(i)), line(i), 0);
    if (cases[i].values.empty()) {
      EXPECT_FALSE(record);
    } else {
      ASSERT_TRUE(record);
      EXPECT_EQ(record->values, cases[i].values);
      EXPECT_EQ(record->valid, 1);
    }
  }
}

// Called directly on a record, the verdict follows the last value. With 12 last, getValidated
// returns 0 and valid is 0 despite 12345 before it. Reversed, it returns 1 and the values are
// reduced to 12345.
TEST_F(Validation, LastMatchOfANameDecides) {
  _ElementConfig* r = loadRules(R"({ VPATTERN: ["SHORT"], FILT_VPATTERN: true })");
  column({"X"});
  _KeyValueDetails shortLast{{"12345", "12"}, nullptr, 0};
  EXPECT_EQ(extraction->getValidated(r, &shortLast), 0);
  EXPECT_EQ(shortLast.valid, 0);

  _KeyValueDetails longLast{{"12", "12345"}, nullptr, 0};
  EXPECT_EQ(extraction->getValidated(r, &longLast), 1);
  EXPECT_EQ(longLast.valid, 1);
  EXPECT_EQ(longLast.values, std::vector<std::string>{"12345"});
}

// A bare string in STOP_CRITERIA names no entity: getValidated returns 0 and clears valid from 1.
// checkStopCriteria gives 0 even for a line that a PINCODE list would stop on.
TEST_F(Validation, NoNamesFailAndStopCriteriaNeedNames) {
  _ElementConfig* r = loadRules(R"({ STOP_CRITERIA: "PINCODE" })");
  column({"PUNE 411001"});
  _KeyValueDetails record{{"411001"}, nullptr, 1};
  EXPECT_EQ(extraction->getValidated(r, &record), 0);
  EXPECT_EQ(record.valid, 0);
  EXPECT_EQ(extraction->checkStopCriteria(r, line(0)), 0);
}

// An empty rule is loaded only to bring in the entity set; lookup ignores case and gives null for
// unknown or null names.
TEST_F(Validation, EntityLookupTakesTheFirstOfANameIgnoringCase) {
  loadRules("{}");
  const _Entity* entity = findEntityByName("date");
  ASSERT_NE(entity, nullptr);
  EXPECT_STREQ(entity->Name, "DATE");
  EXPECT_EQ(findEntityByName("NOPE"), nullptr);
  EXPECT_EQ(findEntityByName(nullptr), nullptr);
}

}  // namespace
