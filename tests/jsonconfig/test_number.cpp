// Number literals: kinds, grammar, exact 64-bit integers and the values
// that reach the tree.
#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jsonconfig/jsontokeniser.h"
#include "jsonconfig/number.h"
#include "parser_test_support.h"

namespace {

// Reads the first token of a text with a fresh tokeniser.
class LiteralReader {
 public:
  // Each reader owns a tokeniser that writes text, reals, token details and integers into its
  // members. Unquoted member names are on, so a letter after a number reads as JSON_TOKEN_NAME.
  LiteralReader() {
    t_ = json_tokeniser_alloc(veltrio_test::default_ctx());
    json_tokeniser_targets(t_, &text_, &real_, &token_);
    json_tokeniser_integer_target(t_, &integer_);
    json_tokeniser_unquoted_membernames(t_, 1);
  }
  ~LiteralReader() { json_tokeniser_free(t_); }

  int first(const std::string& text) {
    // The text is kept in source_ so the pointer handed to the tokeniser stays valid for next()
    // and consumed(). Both number targets are cleared so that an earlier literal's value cannot
    // pass for a new one.
    source_ = text;
    json_tokeniser_prepare(t_, source_.c_str());
    real_ = 0;
    integer_ = 0;
    return json_get_token(t_);
  }
  int next() { return json_get_token(t_); }
  int64_t integer() const { return integer_; }
  // Characters the cursor has moved past, counted from the start of the text.
  ptrdiff_t consumed() const { return t_->cursor - source_.c_str(); }
  double real() const { return real_; }

 private:
  json_tokeniser* t_ = nullptr;
  std::string source_;
  char* text_ = nullptr;
  double real_ = 0;
  int64_t integer_ = 0;
  json_token token_{};
};

// Token codes that json_get_token returns for an invalid number, an integer and a real.
constexpr int kInvalid = 0, kInteger = 11, kReal = 12;

struct IntCase {
  const char* literal;
  int64_t value;
};

TEST(NumberLiteral, Integers) {
  // A leading 0 selects octal and 0x selects hexadecimal, but an exponent makes the digits
  // decimal: "010" is 8, "010E2" is 1000 and "089E2" is 8900. An exponent keeps the literal an
  // integer when the product fits, so "922337203685477580E1" gives 9223372036854775800.
  const IntCase cases[] = {
      {"0", 0},
      {"00", 0},
      {"7", 7},
      {"-0", 0},
      {"+5", 5},
      {"123", 123},
      {"1E5", 100000},
      {"1e5", 100000},
      {"20e1", 200},
      {"0E99", 0},
      {"0e1", 0},
      {"010", 8},
      {"077", 63},
      {"-010", -10},  // after a sign the digits are decimal
      {"+010", 10},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0xe", 14},  // e is a hexadecimal digit after 0x
      {"0x1E", 30},
      {"089E2", 8900},
      {"010E2", 1000},
      // Exact over the whole signed 64-bit range.
      {"3000000000", 3000000000LL},
      {"2147483648", 2147483648LL},
      {"-2147483648", -2147483648LL},
      {"4294967296", 4294967296LL},
      {"0xFFFFFFFF", 4294967295LL},
      {"9007199254740993", 9007199254740993LL},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
      {"0777777777777777777777", std::numeric_limits<int64_t>::max()},
      {"9E18", 9000000000000000000LL},
      {"922337203685477580E1", 9223372036854775800LL},
  };
  LiteralReader r;
  for (const auto& c : cases) {
    ASSERT_EQ(r.first(c.literal), kInteger) << c.literal;
    EXPECT_EQ(r.integer(), c.value) << c.literal;
    EXPECT_EQ(r.next(), JSON_TOKEN_EOF) << c.literal;
  }
}

struct RealCase {
  const char* literal;
  double value;
};

TEST(NumberLiteral, Reals) {
  // A dot with digits on either side, or on one side only, makes a real, and zeros before it are
  // read as decimal, so "010.5" is 10.5.
  const RealCase cases[] = {
      {".5", 0.5},          {"-.5", -0.5},       {"+.5", 0.5},          {"1.", 1.0},
      {"12.", 12.0},        {"1.5", 1.5},        {"1.5E-2", 0.015},     {"1.5E+2", 150.0},
      {"1.5e2", 150.0},     {"07.5", 7.5},       {"010.5", 10.5},       {"089.5", 89.5},
      {"0.25", 0.25},       {"-0.125", -0.125},  {"123.456e78", 123.456e78},
      {".5E1", 5.0},        {"1.0E-300", 1e-300}, {"18446744073709551615.5", 18446744073709551615.5},
  };
  LiteralReader r;
  for (const auto& c : cases) {
    ASSERT_EQ(r.first(c.literal), kReal) << c.literal;
    EXPECT_DOUBLE_EQ(r.real(), c.value) << c.literal;
    EXPECT_EQ(r.next(), JSON_TOKEN_EOF) << c.literal;
  }
  // An integer part beyond 64 bits still gives a real.
  ASSERT_EQ(r.first("123456789012345678901234.5"), kReal);
  EXPECT_NEAR(r.real() / 123456789012345678901234.5, 1.0, 1e-12);
  // Unlike "-0", which is the integer 0, "-0.0" is a real and keeps its negative sign bit.
  ASSERT_EQ(r.first("-0.0"), kReal);
  EXPECT_TRUE(std::signbit(r.real()));
}

TEST(NumberLiteral, Invalid) {
  // A signed exponent is allowed only on reals, so "1E+5" fails. Octal digits may not include 8 or
  // 9 without a dot or exponent, and a hexadecimal literal takes no sign.
  const char* cases[] = {
      "1E+5", "1E-5",  "08",    "089",  "-0x1", "0x",   ".",    "-",    "+",    "--5",
      "+-5",  "-+5",   "1.5-2", "1.5+2", "5a",  "1x",   "0x1x", "1.2.3", "1E",  "1.5E",
      "1.5E-", "0xg",  "-.",    "1EE2", "0b1",  "09",
      // Integers that do not fit in 64 bits.
      "1E19", "9223372036854775808", "-9223372036854775809", "0x8000000000000000",
      "0xFFFFFFFFFFFFFFFF", "01000000000000000000000", "99999999999999999999",
      "18446744073709551616", "1E99999999999999999999",
      // Exponent digits beyond 64 bits.
      "1.5E99999999999999999999",
  };
  LiteralReader r;
  for (const char* c : cases) EXPECT_EQ(r.first(c), kInvalid) << c;
}

TEST(NumberLiteral, WhereLiteralsEnd) {
  LiteralReader r;
  // A sign ends an integer literal; the next literal starts there.
  ASSERT_EQ(r.first("1-2"), kInteger);
  EXPECT_EQ(r.integer(), 1);
  ASSERT_EQ(r.next(), kInteger);
  EXPECT_EQ(r.integer(), -2);
  // A character that is not part of a number ends the literal unread.
  ASSERT_EQ(r.first("12z"), kInteger);
  EXPECT_EQ(r.integer(), 12);
  EXPECT_EQ(r.next(), JSON_TOKEN_NAME);
  // The hexadecimal literal stops before g, so the integer is 1 and g starts a name.
  ASSERT_EQ(r.first("0x1g"), kInteger);
  EXPECT_EQ(r.integer(), 1);
  EXPECT_EQ(r.next(), JSON_TOKEN_NAME);
  // Bytes of 0x80 and above are not part of a number.
  ASSERT_EQ(r.first("1\xC3\xA9"), kInteger);
  EXPECT_EQ(r.next(), JSON_TOKEN_ILLEGAL);
  // A sign followed by such a byte is no number at all.
  ASSERT_EQ(r.first("-\xFF"), kInvalid);
  ASSERT_EQ(r.first("7,"), kInteger);
  EXPECT_EQ(r.next(), JSON_TOKEN_COMMA);
}

TEST(NumberLiteral, FractionDigitsAreBoundedByTheStack) {
  LiteralReader r;
  // Up to 97 fraction digits read as a real, and 98 or more make the literal invalid.
  EXPECT_EQ(r.first("1." + std::string(97, '5')), kReal);
  EXPECT_EQ(r.first("1." + std::string(98, '5')), kInvalid);
  EXPECT_EQ(r.first("1." + std::string(5000, '5')), kInvalid);
  // Integer digits do not pile up on the stack.
  EXPECT_EQ(r.first(std::string(5000, '0')), kInteger);
  // Eighty-one zeros and a 1 make 82 fraction digits, within the 97 allowed.
  EXPECT_EQ(r.first("0." + std::string(81, '0') + "1"), kReal);
}

// Reads one literal through the grammar alone, the way the tokeniser starts a
// number token.
struct GrammarRead {
  int token;
  double real;
  int64_t integer;
  // How far the cursor moved from the start of the text.
  ptrdiff_t consumed;
};

// Uses a fresh tokeniser per call and frees it before returning, so only plain values come back.
// json_source_read runs once before json_read_number_grammar, the same order the rounding check
// uses.
GrammarRead read_with_grammar(const std::string& text) {
  json_tokeniser* t = json_tokeniser_alloc(veltrio_test::default_ctx());
  char* slot = nullptr;
  GrammarRead r{0, 0, 0, 0};
  json_token token{};
  json_tokeniser_targets(t, &slot, &r.real, &token);
  json_tokeniser_integer_target(t, &r.integer);
  json_tokeniser_prepare(t, text.c_str());
  json_source_read(t);
  r.token = json_read_number_grammar(t);
  r.consumed = t->cursor - text.c_str();
  json_tokeniser_free(t);
  return r;
}

TEST(NumberLiteral, PlainShapesMatchTheGrammar) {
  // Hand-picked shapes come first: near the 64-bit edge, at the 97 and 98 fraction-digit limit,
  // and with a sign or exponent inside. The random literals follow them.
  std::vector<std::string> literals = {"0", "7", "-0", "+12", "-01", "0.5", "1.", "-3.25",
                                       "123456789012345678", "1234567890123456789",
                                       "12345678901234567890", "9.99999999999999999999",
                                       "1." + std::string(97, '3'), "1." + std::string(98, '3'),
                                       "2-3", "2.5-3", "4.5e2", "0.e1", "00.5"};
  // A fixed seed makes the 4000 random literals the same on every run.
  uint64_t seed = 12345;
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The high bits of the state, reduced modulo n, pick each character.
    return (seed >> 33) % n;
  };
  // Digits appear several times, so most characters are digits, mixed with signs, dots, exponent
  // and hex letters, a space and a comma.
  const std::string alphabet = "0123456789012345678901234567890123456789.-+eExXaF ,";
  for (int i = 0; i < 4000; ++i) {
    std::string lit;
    // The first character is always one that can start a number.
    lit += "0123456789-+."[next(13)];
    for (uint64_t k = 0, n = next(24); k < n; ++k) lit += alphabet[next(alphabet.size())];
    literals.push_back(lit);
  }
  LiteralReader r;
  for (const auto& lit : literals) {
    GrammarRead g = read_with_grammar(lit);
    int token = r.first(lit);
    // Both readers must agree on the token, the characters consumed and the value. Reals are
    // compared bit for bit, so a difference in the sign of zero counts.
    ASSERT_EQ(token, g.token) << lit;
    EXPECT_EQ(r.consumed(), g.consumed) << lit;
    if (token == kInteger) {
      EXPECT_EQ(r.integer(), g.integer) << lit;
    }
    if (token == kReal) {
      double a = r.real(), b = g.real;
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << lit << " " << a << " " << b;
    }
  }
}

// Reals are the nearest double to their digits, as strtod reads them in the C
// locale, on the direct path and through the grammar alike.
TEST(NumberLiteral, RealsAreCorrectlyRounded) {
  // strtod_l with a C locale gives the reference value whatever locale the process runs in, so a
  // comma decimal separator cannot change it.
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(c_locale, nullptr);
  auto nearest = [c_locale](const std::string& literal) {
    return strtod_l(literal.c_str(), nullptr, c_locale);
  };
  // Bitwise comparison separates -0.0 from 0.0, which == treats as equal.
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };

  // Folding fraction digits one by one gets these one unit off.
  const char* known[] = {"0.424", "5.123e-2", "0.3", "2.675", "1.0000000000000002",
                         "9007199254740993.0", "1.7976931348623157e308", "1.8e308",
                         "4.9406564584124654e-324", "2.4703282292062328e-324", "1.e-400",
                         "0.1e-2", "123.456e78", "07.5", "089.25e1", ".1e1"};
  LiteralReader r;
  // The known cases include both ends of the double range, subnormals, underflow to zero, a
  // literal past the largest double and octal-looking integer parts. The direct path and the
  // grammar must each give exactly the strtod value.
  for (const char* literal : known) {
    const std::string real = literal;
    ASSERT_EQ(r.first(real), kReal) << real;
    EXPECT_TRUE(same(r.real(), nearest(real))) << real << " read as " << r.real();
    EXPECT_TRUE(same(read_with_grammar(real).real, nearest(real))) << real;
  }

  // The fixed seed keeps the 300000 random literals reproducible.
  std::mt19937_64 rng(20260421);
  auto below = [&rng](uint64_t n) { return static_cast<int>(rng() % n); };
  auto digits = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
    return out;
  };
  // One grammar tokeniser is reused for all random literals and prepared again for each.
  json_tokeniser* grammar = json_tokeniser_alloc(veltrio_test::default_ctx());
  char* slot = nullptr;
  double grammar_real = 0;
  json_token token{};
  json_tokeniser_targets(grammar, &slot, &grammar_real, &token);
  int mismatches = 0;
  // The loop stops after 10 mismatches, so a broken reader gives a short report.
  for (int i = 0; i < 300000 && mismatches < 10; ++i) {
    // Mostly 15 to 20 significant digits, where a fold goes wrong; now and
    // then long ones, leading zeros and exponents at the ends of the range.
    const int shape = below(8);
    // Shape 0 gives a 0 followed by up to two digits, shapes 1 to 3 give up to three integer
    // digits, and the rest up to eleven.
    std::string literal = shape == 0 ? "0" + digits(below(3)) : digits(below(shape < 4 ? 4 : 12));
    // Shape 1 allows up to 60 fraction digits and the others up to 20, with at least one each
    // time.
    literal += "." + digits(1 + below(shape == 1 ? 60 : 20));
    if (shape >= 5) {
      literal += "eE"[below(2)];
      const char* signs[] = {"", "+", "-"};
      literal += signs[below(3)];
      // Shapes 5 to 7 add an exponent, below 30 except for shape 7, which reaches 339.
      literal += std::to_string(shape == 7 ? below(340) : below(30));
    }
    if (r.first(literal) != kReal) {
      ADD_FAILURE() << literal << " not read as a real";
      ++mismatches;
      continue;
    }
    json_tokeniser_prepare(grammar, literal.c_str());
    json_source_read(grammar);
    ASSERT_EQ(json_read_number_grammar(grammar), kReal) << literal;
    const double want = nearest(literal);
    if (!same(r.real(), want) || !same(grammar_real, want)) {
      ADD_FAILURE() << literal << ": direct " << r.real() << ", grammar " << grammar_real
                    << ", nearest " << want;
      ++mismatches;
    }
  }
  json_tokeniser_free(grammar);
  freelocale(c_locale);
}

TEST(NumberLiteral, Kinds) {
  // Each byte maps to its role in a number. Letters that are not digits, exponent or hex markers,
  // a '+' read through json_number_kind, and bytes from 0x80 up all end the literal.
  EXPECT_EQ(json_number_kind('e'), JSON_NUM_E);
  EXPECT_EQ(json_number_kind('.'), JSON_NUM_DOT);
  EXPECT_EQ(json_number_kind('0'), JSON_NUM_D0);
  EXPECT_EQ(json_number_kind('7'), JSON_NUM_D7);
  EXPECT_EQ(json_number_kind('8'), JSON_NUM_EIGHT);
  EXPECT_EQ(json_number_kind('X'), JSON_NUM_X);
  EXPECT_EQ(json_number_kind('f'), JSON_NUM_F);
  EXPECT_EQ(json_number_kind('g'), JSON_NUM_END);
  EXPECT_EQ(json_number_kind('+'), JSON_NUM_END);
  EXPECT_EQ(json_number_kind(0x80), JSON_NUM_END);
  EXPECT_EQ(json_number_kind(0xFF), JSON_NUM_END);
  // The raw table is indexed directly for '-', which holds the sign marker.
  EXPECT_EQ(json_number_kinds[static_cast<int>('-')], JSON_NUM_SIGN_MARKER);
}

TEST(NumberLiteral, ValuesInTheTree) {
  auto o = veltrio_test::parse("[1E5, -.5, 3000000000, 0xFFFFFFFF, -2147483648, 9007199254740993,"
                               " 2.5E2, 010, 1.]");
  ASSERT_TRUE(o.ok);
  // Integer exponents print as integers and reals keep a fractional part, so 1E5 becomes 100000,
  // 2.5E2 becomes 250.0 and 1. becomes 1.0. The literal 010 reaches the tree as 8.
  EXPECT_EQ(o.tree,
            "[100000,-0.5,3000000000,4294967295,-2147483648,9007199254740993,"
            "250.0,8,1.0]");
  EXPECT_FALSE(veltrio_test::parse("[1E19]").ok);
  EXPECT_FALSE(veltrio_test::parse("[1.5-2]").ok);
  EXPECT_FALSE(veltrio_test::parse("[1-2]").ok);  // two literals in a row
}

}  // namespace
