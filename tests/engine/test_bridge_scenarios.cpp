// Whole pages through the bridge: configuration files in, recognised lines
// in, the complete answer out.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bridge_support.h"
#include "engine/DocumentClassifier.h"
#include "spelling/SpellChecker.h"

using namespace veltrio;
using veltrio::testing::answer;
using veltrio::testing::Engine;
using veltrio::testing::expectResult;
using veltrio::testing::PageLine;

namespace {

class BridgeScenario : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(GetSpellCheckerHandle(), nullptr); }
};

// AADHAAR is HIGH through its number; the sub-form BACK comes from the
// PINCODE entity alone, and ISSUER, kept only for FRONT, is emptied.
TEST_F(BridgeScenario, HighKindWithSubFormFromEntityEvidence) {
  Engine engine("bridge_aadhaar");
  ASSERT_NE(engine.classifier, nullptr);
  auto result = engine.predict(400, 300,
                               {{"Government of India", 20, 20, 220, 40},
                                {".", 300, 20, 310, 40},
                                {"Address:", 20, 40, 120, 60},
                                {"12 Main Road, Pune", 20, 60, 260, 80},
                                {"PIN 411001", 20, 80, 140, 100},
                                {"2345 6789 0123", 20, 100, 200, 120}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("AADHAAR", "1", {{"AADHAAR", "1"}},
                               {{"AADHAAR_NUMBER", "2345 6789 0123"},
                                {"ADDRESS", "12 MAIN ROAD, PUNE"},
                                {"ISSUER", ""},
                                {"PINCODE", "411001"}},
                               "BACK"));
}

// BILL is LOW (one strong and one medium phrase) and raised to MEDIUM by
// four keys of five; its candidate level stays 3.
TEST_F(BridgeScenario, LowKindRaisedByKeyCoverage) {
  Engine engine("bridge_bill");
  ASSERT_NE(engine.classifier, nullptr);
  auto result = engine.predict(400, 300,
                               {{"Electricity Bill", 20, 20, 220, 40},
                                {"Consumer No 4455", 20, 40, 200, 60},
                                {"Bill No: EB445566 (June)", 20, 60, 260, 80},
                                {"Account Numbr", 20, 80, 150, 100},
                                {"99887766", 200, 80, 300, 100},
                                {"Address: 14 Lake View", 20, 100, 240, 120},
                                {"Sector 5", 20, 120, 120, 140},
                                {"Kolkata 700091", 20, 140, 180, 160},
                                {"MTR 123 456", 20, 160, 160, 180}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("BILL", "2", {{"BILL", "3"}},
                               {{"ACCOUNT_NO", "99887766"},
                                {"ADDRESS", "14 LAKE VIEW SECTOR 5 KOLKATA 700091 "},
                                {"BILL_NO", "EB445566"},
                                {"DUE_DATE", ""},
                                {"METER_NO", "MTR123456"}},
                               "DOMESTIC"));
}

// AADHAAR and PAN are both HIGH: no kind, no extraction, both candidates
// listed.
TEST_F(BridgeScenario, TwoHighCandidatesPredictNoKind) {
  Engine engine("bridge_aadhaar");
  auto result = engine.predict(400, 300,
                               {{"Income Tax Department", 20, 20, 260, 40},
                                {"Government of India", 20, 40, 220, 60},
                                {"ABCPE1234F", 20, 60, 140, 80},
                                {"2345 6789 0123", 20, 80, 200, 100}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("", "0", {{"AADHAAR", "1"}, {"PAN", "1"}}, {}, ""));
}

const std::vector<PageLine>& panCard() {
  static const std::vector<PageLine> lines = {{"INCOME TAX DEPARTMENT", 20, 20, 260, 40},
                                              {"Permanent Account Number", 20, 40, 280, 60},
                                              {"ABCPE1234F", 20, 60, 140, 80},
                                              {"Name", 20, 80, 80, 100},
                                              {"RAVI KUMAR", 20, 100, 140, 120},
                                              {"Father's Name", 20, 120, 170, 140},
                                              {"SURESH KUMAR", 20, 140, 160, 160},
                                              {"Date of Birth", 20, 160, 170, 180},
                                              {"01/02/1990", 20, 180, 130, 200},
                                              {"Signature", 20, 200, 120, 220}};
  return lines;
}

ResultDoc panCardAnswer() {
  return answer("PAN", "1", {{"PAN", "1"}},
                {{"DOB", "01/02/1990"},
                 {"FATHER_NAME", "SURESH KUMAR"},
                 {"LOOP_A", ""},
                 {"LOOP_B", ""},
                 {"NAME", "RAVI KUMAR"},
                 {"PAN_NUMBER", "ABCPE1234F"},
                 {"SELF", ""}},
                "PAN_CARD");
}

// DOB is read below FATHER_NAME, which is read below NAME; references to
// themselves or in a cycle give nothing.
TEST_F(BridgeScenario, KeyReferenceChain) {
  Engine engine("bridge_pan");
  auto result = engine.predict(400, 300, panCard());
  ASSERT_TRUE(result);
  expectResult(*result, panCardAnswer());
}

// A large photo with a small card in it: the card's lines 40 points high in
// the middle of a 12000 x 9000 page.
TEST_F(BridgeScenario, SmallCardOnAHugePage) {
  Engine engine("bridge_pan");
  std::vector<PageLine> lines;
  for (const PageLine& l : panCard())
    lines.push_back({l.text, 5000 + 2 * l.left, 4000 + 2 * l.top, 5000 + 2 * l.right,
                     4000 + 2 * l.bottom});
  auto result = engine.predict(12000, 9000, lines);
  ASSERT_TRUE(result);
  expectResult(*result, panCardAnswer());
}

// One line with a bad box changes nothing else: swapped corners are put in
// order, a box without extent is laid out, a line with a coordinate that is
// not a finite number is refused with 22.
struct BadBox {
  const char* name;
  int line;  // the card line it replaces, or -1 for a line added at the end
  PageLine box;
  int status;
};

void PrintTo(const BadBox& bad, std::ostream* out) { *out << bad.name; }

class BridgeBadBox : public ::testing::TestWithParam<BadBox> {};

TEST_P(BridgeBadBox, LeavesTheRestOfThePageAlone) {
  const BadBox& bad = GetParam();
  std::vector<PageLine> lines = panCard();
  if (bad.line >= 0)
    lines[bad.line] = bad.box;
  else
    lines.push_back(bad.box);
  Engine engine("bridge_pan");
  void* document = engine.document(400, 300, {});
  for (const PageLine& l : lines) {
    const int expected = &l == &lines[bad.line >= 0 ? bad.line : lines.size() - 1] ? bad.status : 0;
    EXPECT_EQ(engine.bridge.AddTextToDocument(document, l.text.c_str(), l.left, l.top, l.right,
                                              l.bottom, "", ""),
              expected)
        << l.text;
  }
  auto result = engine.bridge.Predict(document, engine.classifier);
  ASSERT_TRUE(result);
  expectResult(*result, panCardAnswer());
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Boxes, BridgeBadBox,
    ::testing::Values(BadBox{"LeftAndRightSwapped", 3, {"Name", 80, 80, 20, 100}, 0},
                      BadBox{"TopAndBottomSwapped", 4, {"RAVI KUMAR", 20, 120, 140, 100}, 0},
                      BadBox{"BothCornersSwapped", 6, {"SURESH KUMAR", 160, 160, 20, 140}, 0},
                      BadBox{"ZeroSized", -1, {"Seal", 300, 250, 300, 250}, 0},
                      BadBox{"ZeroWidth", -1, {"Photo", 300, 40, 300, 200}, 0},
                      BadBox{"NotANumber", -1, {"Photo", 300, kNaN, 380, 200}, 22},
                      BadBox{"Infinite", -1, {"Photo", 300, 40, kInf, 200}, 22}),
    [](const ::testing::TestParamInfo<BadBox>& info) { return std::string(info.param.name); });

// A predicted kind without an extraction mapping: no keys, an empty list.
TEST_F(BridgeScenario, KindWithoutMappingHasAnEmptyKeyList) {
  Engine engine("bridge_aadhaar");
  auto result = engine.predict(
      400, 300, {{"Income Tax Department", 20, 20, 260, 40}, {"ABCPE1234F", 20, 60, 140, 80}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("PAN", "1", {{"PAN", "1"}}, {}, "PAN_CARD"));
}

}  // namespace
