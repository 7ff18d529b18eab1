// Settings: what a host that touches nothing gets, and the enumerations'
// construction from raw values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "VeltrioSDK/Config.h"

namespace veltrio {
namespace {

// These read the static members with no host having set any: automatic mode, full masking, every
// number masked and reported, and the masked file overwritten.
TEST(Settings, DefaultsGiveAutomaticFullGrayMaskingThatReportsTheNumber) {
  using M = Config::AadhaarMasking;
  EXPECT_EQ(M::MaskMode, Config::MASKMODE::AUTOMATIC);
  EXPECT_EQ(M::MaskType, Config::MASKTYPE::FULL);
  EXPECT_TRUE(M::MaskAllAadhaarNumber);
  EXPECT_TRUE(M::EXTRACT_AADHAAR_NUMBER);
  EXPECT_EQ(M::MaskedFile, "OVERWRITE");
  // The color is checked as opaque gray, with equal channels and red within 1e-3 of 0.5.
  EXPECT_NEAR(M::MaskColor.redF(), 0.5, 1e-3);
  EXPECT_EQ(M::MaskColor.red(), M::MaskColor.green());
  EXPECT_EQ(M::MaskColor.red(), M::MaskColor.blue());
  EXPECT_EQ(M::MaskColor.alpha(), 255);
}

// Groups only a host fills in start empty, null or false; ResponseType alone has a non-empty
// default.
TEST(Settings, HostOnlyGroupsHoldTheirDefaults) {
  EXPECT_EQ(Config::TextExtraction::APIUrl, "");
  EXPECT_EQ(Config::TextExtraction::ResultTextArray, "");
  EXPECT_TRUE(Config::DocumentExtraction::recognizerTextData.isNull());
  EXPECT_FALSE(Config::DocumentClassification::DocumentDetected);
  EXPECT_FALSE(Config::DocumentClassification::RemoveNullFields);
  EXPECT_EQ(Config::DocumentClassification::ResponseType, "STRING");
  EXPECT_EQ(Config::DocumentClassification::DocumentName, "");
}

struct RawCase {
  const char* name;
  // intptr_t lets the cases reach both extremes of the factories' argument with no narrowing in
  // the test.
  std::intptr_t raw;
  bool accepted;
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class EnumFromRaw : public testing::TestWithParam<RawCase> {};

// Both factories answer an optional: a value only for 0 and 1, and that value casts back to the
// same raw number.
TEST_P(EnumFromRaw, AcceptsExactlyZeroAndOne) {
  const RawCase& c = GetParam();
  const auto mode = Config::makeMASKMODE(c.raw);
  const auto type = Config::makeMASKTYPE(c.raw);
  ASSERT_EQ(mode.has_value(), c.accepted);
  ASSERT_EQ(type.has_value(), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(static_cast<std::intptr_t>(*mode), c.raw);
    EXPECT_EQ(static_cast<std::intptr_t>(*type), c.raw);
  }
}

// 2 and -1 sit just outside the accepted pair, and the intptr_t limits probe overflow-prone input.
INSTANTIATE_TEST_SUITE_P(
    Raw, EnumFromRaw,
    testing::Values(RawCase{"Zero", 0, true}, RawCase{"One", 1, true}, RawCase{"Two", 2, false},
                    RawCase{"MinusOne", -1, false},
                    RawCase{"Largest", std::numeric_limits<std::intptr_t>::max(), false},
                    RawCase{"Smallest", std::numeric_limits<std::intptr_t>::min(), false}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrio
