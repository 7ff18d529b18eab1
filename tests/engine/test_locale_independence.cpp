// The engine and the configuration reader give the same results whatever
// locale the host process runs in (a Latin-1 locale, a decimal comma, the
// Turkish dotless i).
#include <gtest/gtest.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/ci.h"
#include "bridge_support.h"
#include "engine/TextHelpers.h"
#include "jsonconfig/configparser.h"
#include "jsonconfig/jsonconfig.h"

using namespace veltrio;
using veltrio::testing::answer;
using veltrio::testing::Engine;
using veltrio::testing::expectResult;

namespace {

// Runs each test with the whole process switched to the locale given as the parameter.
class InLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // setlocale returns null when the locale is not installed; under CI that is a failure,
    // elsewhere the test is skipped.
    if (setlocale(LC_ALL, GetParam())) return;
    const std::string missing = std::string("locale ") + GetParam() +
                                " is not installed (tools/install-deps.sh generates it)";
    if (veltrio_test::underCI()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // Restores the C locale so later tests do not inherit the parameter locale.
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(InLocale, UpperCasingTouchesAsciiLettersOnly) {
  // Only ASCII letters change case; multi-byte sequences pass through byte for byte in every
  // locale.
  EXPECT_EQ(_strupr("n\xC4\xB1 i \xC3\xA9 \xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\xAE ravi"),
            "N\xC4\xB1 I \xC3\xA9 \xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\xAE RAVI");
  EXPECT_TRUE(equalsIgnoreCase("identification", "IDENTIFICATION"));
  // The bytes 0xA0 and 0x85 do not separate words here; only the ASCII space splits, giving two
  // words.
  EXPECT_EQ(countWords("a\xA0"
                       "b\xC2\x85"
                       "c d"),
            2);
  int value = 0;
  // Reading stops at the comma, so -12 is read even in a decimal-comma locale.
  EXPECT_EQ(readLeadingInt(" -12,5", value), IntRead::ok);
  EXPECT_EQ(value, -12);
}

// A whole page: kind and sub-form phrases hold an 'i', the address a
// Devanagari word.
TEST_P(InLocale, BridgeAnswersAsInTheCLocale) {
  Engine engine("bridge_aadhaar");
  ASSERT_NE(engine.classifier, nullptr);
  auto result =
      engine.predict(400, 300,
                     {{"Government of India", 20, 20, 220, 40},
                      {"Address:", 20, 40, 120, 60},
                      {"\xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\xAE Ravi, Pune", 20, 60, 260, 80},
                      {"PIN 411001", 20, 80, 140, 100},
                      {"2345 6789 0123", 20, 100, 200, 120}});
  ASSERT_TRUE(result);
  // The address comes back with only its ASCII letters upper-cased, the same in each locale.
  expectResult(*result, answer("AADHAAR", "1", {{"AADHAAR", "1"}},
                               {{"AADHAAR_NUMBER", "2345 6789 0123"},
                                {"ADDRESS", "\xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\xAE RAVI, PUNE"},
                                {"ISSUER", ""},
                                {"PINCODE", "411001"}},
                               "BACK"));
}

TEST_P(InLocale, ConfigurationNumbersUseAPoint) {
  json_ctx_functions(&json_ctx);
  _jsonvalue* tree =
      parse_json_string(&json_ctx, "[0.424, 1.5, \"2.25\", \" 7\"]", nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  double first = 0;
  ASSERT_EQ(json_value_to_double(&json_ctx, json_array_element(tree, 0), &first), 1);
  // Exact comparison: the text must parse to the same double as the literal 0.424, with a point as
  // the decimal separator.
  EXPECT_EQ(first, 0.424);
  mem_cache* arena = mem_cache_create(1024, 512, 0);
  ASSERT_NE(arena, nullptr);
  // A number asked for as a string is formatted with six decimals and a point.
  EXPECT_STREQ(get_string_from_json(json_array_element(tree, 1), arena), "1.500000");
  // Numeric strings are accepted where a float or int is asked for, including one with a leading
  // space.
  EXPECT_EQ(get_float_from_json(json_array_element(tree, 2)), 2.25f);
  EXPECT_EQ(get_int_from_json(json_array_element(tree, 3), 0), 7);
  mem_cache_free(arena);
  json_free_value(&json_ctx, tree);
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale,
                         ::testing::Values("C", "en_US.ISO-8859-1", "de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names allow only letters, digits and underscores, so
                           // en_US.ISO-8859-1 becomes en_US_ISO_8859_1.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
