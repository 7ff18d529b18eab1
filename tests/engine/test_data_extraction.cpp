// Key-value extraction: mappings, key recursion, anchor searches and the
// sub-form filter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/DataExtraction.h"
#include "extraction_support.h"

using namespace veltrio;
using veltrio::testing::ExtractionTest;
using veltrio::testing::Line;

namespace {

using Answer = std::vector<std::pair<std::string, std::string>>;

// std::map iterates in byte order of its keys, so every Answer built here lists keys sorted that
// way. For example, "CHILD" comes before "EXPR", which comes before "FROM_EXPR", whatever order
// the configuration declared them in.
Answer pairs(const std::map<std::string, std::string>& map) { return {map.begin(), map.end()}; }

// Adds two helpers to the inherited fixture. One sets the classification result; the other runs a
// whole extraction over the loaded document, grid and prediction.
class Extraction : public ExtractionTest {
 protected:
  // Classification result naming `kind` as the only candidate.
  void predict(const std::string& kind, const std::string& subForm = "") {
    prediction.documentName = kind;
    prediction.subFormName = subForm;
    // A single candidate with score 1. NothingToExtract shows that clearing this list alone makes
    // the extraction return nothing.
    prediction.predictedDocs = {{kind, 1}};
  }

  // Builds a new clsDataExtraction for every call, so keyMap and found texts never carry over
  // between runs. It always asks for page 1.
  Answer run() {
    clsDataExtraction fresh;
    return pairs(fresh.exportData(&document, 1, &grid, &prediction));
  }
};

// Shows several behaviours at once. The "OTHER" mapping is ignored because only "KIND" was
// predicted. For B, the TEXT rule "MISSING" finds nothing, so the CFUNCTION rule matches "beta"
// against "BETA TWO" regardless of case and returns the whole line. A keeps "ONE" from its first
// definition, where FILT_TXT strips the key text, not the BETA line of the second. C, whose three
// rules all fail, and D, which has no elements, still appear with "".
TEST_F(Extraction, KeysInByteOrderWithRuleFallback) {
  load(R"j({ CONFIG: [
    { NAME: "OTHER", KEYS: [ { NAME: "Z", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "ALPHA" } ] } ] },
    { NAME: "KIND", KEYS: [
      { NAME: "B", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "MISSING" },
                               { ITYPE: "CFUNCTION", STYPE: "TEXT", VALUE: "beta" } ] },
      { NAME: "A", ELEMENTS: [
        { ITYPE: "TEXT", STYPE: "INLINE", VALUE: "ALPHA", FILT_TXT: true } ] },
      { NAME: "C", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "NOWHERE" }, { ITYPE: "UNKNOWN" },
                               { ITYPE: "RELATIVE", STYPE: "OTHER" } ] },
      { NAME: "D" },
      { NAME: "A", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "BETA" } ] }
    ] } ] })j");
  column({"ALPHA: ONE", "BETA TWO"});
  predict("kind");
  EXPECT_EQ(run(), (Answer{{"A", "ONE"}, {"B", "BETA TWO"}, {"C", ""}, {"D", ""}}));
}

// Each block leaves the extraction nothing to work with: an unmapped document name, a mapping
// without KEYS, no candidates, a page other than 1, a null document or a null prediction. The
// final check proves the same setup does extract once the inputs are valid.
TEST_F(Extraction, NothingToExtract) {
  load(R"j({ CONFIG: [
    { NAME: "KIND", KEYS: [ { NAME: "A", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "A" } ] } ] },
    { NAME: "EMPTY" } ] })j");
  column({"A LINE"});
  predict("UNMAPPED");
  EXPECT_TRUE(run().empty());
  predict("EMPTY");
  EXPECT_TRUE(run().empty());

  predict("KIND");
  prediction.predictedDocs.clear();  // no candidates
  EXPECT_TRUE(run().empty());

  predict("KIND");
  clsDataExtraction fresh;
  EXPECT_TRUE(fresh.exportData(&document, 2, &grid, &prediction).empty());
  EXPECT_TRUE(fresh.exportData(nullptr, 1, &grid, &prediction).empty());
  EXPECT_TRUE(fresh.exportData(&document, 1, &grid, nullptr).empty());
  // A TEXT rule without STYPE returns the whole matching line, not the part after the key.
  EXPECT_EQ(run(), (Answer{{"A", "A LINE"}}));
}

// The INLINE rule takes the text after "ADDRESS:" and then appends following lines. It stops after
// the line that satisfies the PINCODE stop criterion, so "INDIA" is left out. Every piece, the
// last included, is followed by one space: "12 MAIN ROAD " + "SECTOR 5 " + "PUNE 411001 ".
TEST_F(Extraction, MultiLineValueJoinsEveryPieceWithASpace) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "ADDRESS", ELEMENTS: [
      { ITYPE: "TEXT", STYPE: "INLINE", VALUE: "ADDRESS", FILT_TXT: true,
        MULTILINE: true, STOP_CRITERIA: ["PINCODE"] } ] } ] } ] })j");
  column({"ADDRESS: 12 MAIN ROAD", "SECTOR 5", "PUNE 411001", "INDIA"});
  predict("KIND");
  EXPECT_EQ(run(), (Answer{{"ADDRESS", "12 MAIN ROAD SECTOR 5 PUNE 411001 "}}));
}

// Key references are resolved by name regardless of case ("Child", "parent"), in any declaration
// order. A chain works even when the child is declared before its parent: PARENT gives line
// "PARENT", and MOVEMENT 1D steps one line down twice, giving "KID" and then "GRANDKID". A self
// reference, a two-key loop and an unknown name all yield "". FROM_EXPR gets "" even though EXPR
// itself gives "X" after FILT_FUNC.
TEST_F(Extraction, KeyReferences) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "SELF", ELEMENTS: [ { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "self" } ] },
    { NAME: "LOOP_A", ELEMENTS: [ { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "LOOP_B" } ] },
    { NAME: "LOOP_B", ELEMENTS: [ { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "loop_a" } ] },
    { NAME: "GRANDCHILD", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "Child", MOVEMENT: "1D" } ] },
    { NAME: "CHILD", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "parent", MOVEMENT: "1D" } ] },
    { NAME: "PARENT", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "PARENT" } ] },
    { NAME: "EXPR", ELEMENTS: [
      { ITYPE: "TEXT", VALUE: "CODE", FILT_TXT: true, FILT_FUNC: "CONCAT(X)" } ] },
    { NAME: "FROM_EXPR", ELEMENTS: [ { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "EXPR" } ] },
    { NAME: "MISSING_REF", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "KEY", VALUE: "NO_SUCH_KEY" } ] }
  ] } ] })j");
  column({"PARENT", "KID", "GRANDKID", "CODE 7"});
  predict("KIND");
  EXPECT_EQ(run(), (Answer{{"CHILD", "KID"},
                           {"EXPR", "X"},
                           {"FROM_EXPR", ""},
                           {"GRANDCHILD", "GRANDKID"},
                           {"LOOP_A", ""},
                           {"LOOP_B", ""},
                           {"MISSING_REF", ""},
                           {"PARENT", "PARENT"},
                           {"SELF", ""}}));

  // Drives the recursion directly, wiring page, grid and result by hand just as exportData does. A
  // successful lookup stores the requested key and every key it depended on in keyMap.
  clsDataExtraction named;
  named.page = document.getPage(1);
  named.grid = &grid;
  named.result = &prediction;
  EXPECT_TRUE(named.recursiveGetElementValue(0, "child"));
  EXPECT_EQ(named.keyMap.size(), 2u);  // CHILD and the PARENT it needed
  EXPECT_FALSE(named.recursiveGetElementValue(0, "SELF"));
  EXPECT_FALSE(named.recursiveGetElementValue(0, "NO_SUCH_KEY"));
  EXPECT_FALSE(named.recursiveGetElementValue(5, nullptr));
}

// Each rule is fetched by index so the single-key search can be tested apart from a full run.
TEST_F(Extraction, FuzzyKeySearch) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "NAME", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "TEXT", VALUE: "Name", MOVEMENT: "1D" } ] },
    { NAME: "DOB", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "DOB" } ] },
    { NAME: "CODE", ELEMENTS: [
      { ITYPE: "TEXT", STYPE: "INLINE", VALUE: "CODE", FILT_TXT: true } ] }
  ] } ] })j");
  // "NAMF" is one edit away from "NAME" and "D0B" one edit from "DOB". Only the first is accepted,
  // because fuzzy search is skipped for a three-byte value.
  column({"NAMF", "RAVI KUMAR", "D0B", "CODE 42"});
  predict("KIND");
  _ElementConfig* name = rule(0, 0, 0);
  _ElementConfig* dob = rule(0, 1, 0);
  _ElementConfig* code = rule(0, 2, 0);

  // One edit from a whole page line: that line becomes the key.
  EXPECT_EQ(extraction->FindinOcrLines(name), "NAMF");
  // The RELATIVE rule moves one line down from the fuzzily found key line, giving "RAVI KUMAR".
  // The matched line text is kept as the rule's found text.
  auto named = extraction->getElementValue(0, name);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->values, std::vector<std::string>{"RAVI KUMAR"});
  EXPECT_STREQ(element_found_text(name), "NAMF");

  // Three bytes: no fuzzy search.
  EXPECT_EQ(extraction->FindinOcrLines(dob), "");
  EXPECT_FALSE(extraction->getElementValue(0, dob));

  // Every key search starts by forgetting the previous found text.
  element_set_found_text(code, "STALE");
  auto coded = extraction->getElementValue(0, code);
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->values, std::vector<std::string>{"42"});
  EXPECT_STREQ(element_found_text(code), "");

  // The extraction clears the found texts it set before it returns.
  EXPECT_EQ(run(), (Answer{{"CODE", "42"}, {"DOB", ""}, {"NAME", "RAVI KUMAR"}}));
  EXPECT_STREQ(element_found_text(name), "");
}

TEST_F(Extraction, FuzzySearchTakesTheLastNearSuggestion) {
  // A one-rule configuration whose VALUE is lowercase. The suggestions below are still computed
  // against the uppercase lines.
  _ElementConfig* r = loadRules(R"({ ITYPE: "TEXT", VALUE: "name" })");
  column({"NAME", "NAMA", "NAMB", "NAMES", "NAMES AND MORE"});
  // Suggestions come as NAME (0), NAMA (1), NAMB (1), NAMES (1): the last
  // one below distance 2 wins, even over the exact line.
  EXPECT_EQ(extraction->FindinOcrLines(r), "NAMES");
}

struct SubFormCase {
  const char* subForm;
  const char* supported;  // JSON of SUPPORTED_SUBFORMAT, or null for none
  // Whether key K should keep its value "VALUE" or come back as "".
  bool kept;
};

// The sub-form names are compared regardless of case ("front" keeps FRONT). A key is only emptied
// when a real list exists and none of its entries matches a non-empty sub-form. An empty sub-form,
// no list at all, or a single text, which is stored with a count of 0, all keep the value.
TEST_F(Extraction, SubFormFilter) {
  const SubFormCase cases[] = {
      {"FRONT", R"(["front"])", true},
      {"BACK", R"(["FRONT"])", false},
      {"BACK", R"(["FRONT", "back"])", true},
      {"", R"(["FRONT"])", true},
      {"BACK", nullptr, true},
      {"BACK", R"("FRONT")", true},  // a single text lists nothing
  };
  for (const SubFormCase& c : cases) {
    SCOPED_TRACE(std::string(c.subForm) + " / " + (c.supported ? c.supported : "none"));
    const std::string supported =
        c.supported ? std::string("SUPPORTED_SUBFORMAT: ") + c.supported + ", " : "";
    const std::string text = R"({ CONFIG: [ { NAME: "KIND", KEYS: [ { NAME: "K", )" + supported +
                             R"(ELEMENTS: [ { ITYPE: "TEXT", VALUE: "VALUE" } ] } ] } ] })";
    load(text.c_str());
    if (!extraction) column({"VALUE"});
    predict("KIND", c.subForm);
    EXPECT_EQ(run(), (Answer{{"K", c.kept ? "VALUE" : ""}}));
  }
}

// Entity names in VALUE are matched regardless of case ("pan_number"). A PATTERN rule reads the
// matching line with its spaces removed. For PIN2, the PATTERN rule's VPATTERN DATE rejects the
// pincode line, so the CFUNCTION rule returns the whole "PUNE" line with its spaces.
TEST_F(Extraction, PatternAnchors) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "PAN", ELEMENTS: [ { ITYPE: "PATTERN", STYPE: "PATTERN", VALUE: "pan_number" } ] },
    { NAME: "PIN", ELEMENTS: [ { ITYPE: "PATTERN", STYPE: "INLINE", VALUE: "PINCODE" } ] },
    { NAME: "PIN2", ELEMENTS: [ { ITYPE: "PATTERN", VALUE: "PINCODE", VPATTERN: ["DATE"] },
                                { ITYPE: "CFUNCTION", STYPE: "TEXT", VALUE: "PUNE" } ] }
  ] } ] })j");
  column({"NAME", "ABCPE 1234 F", "411 001", "PUNE 560 001"});
  predict("KIND");
  // Lines are matched and read without their spaces.
  EXPECT_EQ(run(), (Answer{{"PAN", "ABCPE1234F"}, {"PIN", "411001"}, {"PIN2", "PUNE 560 001"}}));
  // ... and show their own texts again afterwards.
  EXPECT_EQ(line(1)->text, "ABCPE 1234 F");
  EXPECT_EQ(line(2)->text, "411 001");

  // An entity hit of that name decides, whatever the page holds elsewhere.
  prediction.entityHits.emplace_back("PAN_NUMBER", line(0));
  EXPECT_EQ(run(), (Answer{{"PAN", "NAME"}, {"PIN", "411001"}, {"PIN2", "PUNE 560 001"}}));
}

// Both rules reject the line "TOTAL" through VPATTERN. The TEXT rule then moves on to the next
// line containing the value. The CFUNCTION TEXT rule stops at the first containing line, so its
// key stays empty.
TEST_F(Extraction, FirstContainingLineDecidesOnlyForCfunctionText) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "BY_TEXT", ELEMENTS: [ { ITYPE: "TEXT", VALUE: "total", VPATTERN: ["SHORT"] } ] },
    { NAME: "BY_CFUNCTION", ELEMENTS: [
      { ITYPE: "CFUNCTION", STYPE: "TEXT", VALUE: "total", VPATTERN: ["SHORT"] } ] }
  ] } ] })j");
  column({"TOTAL", "TOTAL 500"});
  predict("KIND");
  EXPECT_EQ(run(), (Answer{{"BY_CFUNCTION", ""}, {"BY_TEXT", "TOTAL 500"}}));
}

TEST_F(Extraction, HitAnchors) {
  load(R"j({ CONFIG: [ { NAME: "KIND", KEYS: [
    { NAME: "WITHIN", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "IDENTIFIER", VALUE: "PERMANENT ACCOUNT NUMBER CARD" } ] },
    { NAME: "CONTAINS", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "IDENTIFIER", VALUE: "TAX", MOVEMENT: "1D" } ] },
    { NAME: "NOT_CASE", ELEMENTS: [ { ITYPE: "RELATIVE", STYPE: "IDENTIFIER", VALUE: "tax" } ] },
    { NAME: "RELATIVE_PATTERN", ELEMENTS: [
      { ITYPE: "RELATIVE", STYPE: "PATTERN", VALUE: "pan_number", MOVEMENT: "1D" } ] },
    { NAME: "CFUNCTION_PATTERN", ELEMENTS: [
      { ITYPE: "CFUNCTION", STYPE: "PATTERN", VALUE: "DATE OR PAN_NUMBER",
        VPATTERN: ["PAN_NUMBER"] } ] }
  ] } ] })j");
  column({"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "ABCPE1234F", "RAVI", "01/02/1990"});
  predict("KIND");
  prediction.identifierHits.emplace_back("INCOME TAX DEPARTMENT", line(0));
  prediction.identifierHits.emplace_back("PERMANENT ACCOUNT NUMBER", line(1));
  prediction.entityHits.emplace_back("DATE", line(4));
  prediction.entityHits.emplace_back("PAN_NUMBER", line(2));
  EXPECT_EQ(run(), (Answer{{"CFUNCTION_PATTERN", "ABCPE1234F"},
                           {"CONTAINS", "PERMANENT ACCOUNT NUMBER"},
                           {"NOT_CASE", ""},
                           {"RELATIVE_PATTERN", "RAVI"},
                           {"WITHIN", "PERMANENT ACCOUNT NUMBER"}}));
}

// PerformSymspellMarkerSearch looks for the key's words, in order and with small edits, inside one
// line. It returns the matching span of the line, not the whole line. For example, "father name"
// in "MY FATHER NAMF" gives "FATHER NAMF".
TEST(MarkerSearch, WordsOfTheKeyWithinTheLine) {
  struct Case {
    const char* value;
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"FATHER NAME", "FATHERS NAME", "FATHERS NAME"},
      {"father name", "MY FATHER NAMF", "FATHER NAMF"},
      {"FATHER NAME", "FATHER'S NAME", ""},  // two edits: the first key word fails
      {"NAME FATHER", "FATHER", ""},
      {"NO", "N0 NO", "NO"},  // short words must match exactly
      {"", "ANY LINE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Only VALUE is set on an otherwise zeroed rule, which is all the marker search reads here.
    _ElementConfig rule{};
    rule.VALUE = const_cast<char*>(c.value);
    clsTextDetails element(c.line, 0, 0, 10, 10, "", "");
    clsTextDetails* line = &element;
    clsDataExtraction extraction;
    EXPECT_EQ(extraction.PerformSymspellMarkerSearch(&rule, line), c.expected);
  }
  // splitBySpace splits on spaces, tabs and newlines and drops empty pieces, so input made only of
  // whitespace gives an empty vector.
  EXPECT_EQ(clsDataExtraction::splitBySpace("  two\twords \n"),
            (std::vector<std::string>{"two", "words"}));
  EXPECT_TRUE(clsDataExtraction::splitBySpace(" \t").empty());
}

}  // namespace
