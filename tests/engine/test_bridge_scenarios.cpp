// Whole pages through the bridge: configuration files in, recognised lines
// in, the complete answer out.
#include <gtest/gtest.h>

#include "bridge_support.h"
#include "engine/DocumentClassifier.h"
#include "spelling/SpellChecker.h"

using namespace veltrio;
using veltrio::testing::answer;
using veltrio::testing::Engine;
using veltrio::testing::expectResult;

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

// DOB is read below FATHER_NAME, which is read below NAME; references to
// themselves or in a cycle give nothing.
TEST_F(BridgeScenario, KeyReferenceChain) {
  Engine engine("bridge_pan");
  auto result = engine.predict(400, 300,
                               {{"INCOME TAX DEPARTMENT", 20, 20, 260, 40},
                                {"Permanent Account Number", 20, 40, 280, 60},
                                {"ABCPE1234F", 20, 60, 140, 80},
                                {"Name", 20, 80, 80, 100},
                                {"RAVI KUMAR", 20, 100, 140, 120},
                                {"Father's Name", 20, 120, 170, 140},
                                {"SURESH KUMAR", 20, 140, 160, 160},
                                {"Date of Birth", 20, 160, 170, 180},
                                {"01/02/1990", 20, 180, 130, 200},
                                {"Signature", 20, 200, 120, 220}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("PAN", "1", {{"PAN", "1"}},
                               {{"DOB", "01/02/1990"},
                                {"FATHER_NAME", "SURESH KUMAR"},
                                {"LOOP_A", ""},
                                {"LOOP_B", ""},
                                {"NAME", "RAVI KUMAR"},
                                {"PAN_NUMBER", "ABCPE1234F"},
                                {"SELF", ""}},
                               "PAN_CARD"));
}

// A predicted kind without an extraction mapping: no keys, an empty list.
TEST_F(BridgeScenario, KindWithoutMappingHasAnEmptyKeyList) {
  Engine engine("bridge_aadhaar");
  auto result = engine.predict(
      400, 300, {{"Income Tax Department", 20, 20, 260, 40}, {"ABCPE1234F", 20, 60, 140, 80}});
  ASSERT_TRUE(result);
  expectResult(*result, answer("PAN", "1", {{"PAN", "1"}}, {}, "PAN_CARD"));
}

}  // namespace
