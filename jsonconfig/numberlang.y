// Grammar of number literals. Terminals are the character kinds of
// json_number_kinds; the actions compute the literal's value.

%include {
#include <cmath>
#include <cstdint>

#include "jsonconfig/jsonparsehelper.h"
#include "jsonconfig/number.h"

namespace {

constexpr uint64_t kU64Max = ~0ull;

inline void accumulate(uint64_t& value, uint8_t& over, unsigned radix, unsigned digit) {
  if (over) return;
  if (value > (kU64Max - digit) / radix) {
    over = 1;
    return;
  }
  value = value * radix + digit;
}

inline json_number_digits first_digit(unsigned digit) {
  json_number_digits d{};
  d.value = digit;
  d.decimal = digit;
  d.real = digit;
  return d;
}

// Appends a digit to the decimal reading of a digit string.
inline void add_decimal(json_number_digits& d, unsigned digit) {
  accumulate(d.decimal, d.decimal_over, 10, digit);
  d.real = d.real * 10.0 + digit;
}

inline double intpart_value(const json_number_digits& d) {
  return d.decimal_over ? d.real : static_cast<double>(d.decimal);
}

inline double power10(int64_t exponent) { return std::pow(10.0, static_cast<double>(exponent)); }

}  // namespace
}

%name numberGrammar
%token_prefix JSON_NUMTK_
%token_type {int}
%extra_argument {json_number_state* state}
%stack_size 100
%start_symbol number

%token E DOT PLUS MINUS EIGHT NINE LZERO X D0 D1 D2 D3 D4 D5 D6 D7 A B C D F.

%syntax_error { state->error = 1; (void)yymajor; (void)yyminor; }
%stack_overflow { state->error = 1; }

%type real {json_number_real}
%type integer {json_number_digits}
%type fraction {double}
%type intpart {json_number_digits}
%type exponent {json_number_exponent}
%type expdigits {json_number_exponent}
%type fracdigits {double}
%type decimal {json_number_digits}
%type zerodecimal {json_number_digits}
%type octal {json_number_digits}
%type hex {json_number_digits}
%type hexdigits {json_number_digits}
%type hexdigit {unsigned}
%type digit {unsigned}
%type octaldigit {unsigned}

number ::= real(r). {
  state->value = r.value;
  state->magnitude = r.integer;
  state->magnitude_over = r.integer_ok ? 0 : 1;
}
number ::= integer(i). {
  state->value = static_cast<double>(i.value);
  state->magnitude = i.value;
  state->magnitude_over = i.value_over;
}

real(r) ::= fraction(f). { r.value = f; r.integer = 0; r.integer_ok = 0; }
real(r) ::= fraction(f) E exponent(x). {
  r.value = f * power10(x.value);
  r.integer = 0;
  r.integer_ok = 0;
}
// Without a '.', the literal is an integer: its exact value must fit.
real(r) ::= intpart(i) E exponent(x). {
  r.value = intpart_value(i) * power10(x.value);
  r.integer = 0;
  r.integer_ok = 0;
  if (!i.decimal_over && x.value >= 0) {
    uint64_t m = i.decimal;
    bool ok = true;
    if (m != 0) {
      for (int64_t k = 0; k < x.value; ++k) {
        if (m > kU64Max / 10) {
          ok = false;
          break;
        }
        m *= 10;
      }
    }
    r.integer = m;
    r.integer_ok = ok ? 1 : 0;
  }
}

fraction(f) ::= intpart(i) DOT fracdigits(g). { f = intpart_value(i) + g; }
fraction(f) ::= intpart(i) DOT. { f = intpart_value(i); }
fraction(f) ::= DOT fracdigits(g). { f = g; }

intpart(r) ::= decimal(d). { r = d; }
intpart(r) ::= zerodecimal(d). { r = d; }
intpart(r) ::= octal(d). { r = d; }

exponent(r) ::= expdigits(d). { r = d; }
exponent(r) ::= PLUS expdigits(d). { r = d; }
exponent(r) ::= MINUS expdigits(d). { r.value = -d.value; }

fracdigits(r) ::= digit(d). { r = d / 10.0; }
fracdigits(r) ::= digit(d) fracdigits(g). { r = (d + g) / 10.0; }

integer(r) ::= decimal(d). { r = d; }
integer(r) ::= octal(d). { r = d; }
integer(r) ::= hex(d). { r = d; }

decimal(r) ::= digit(d). { r = first_digit(d); }
decimal(r) ::= decimal(b) digit(d). {
  r = b;
  add_decimal(r, d);
  r.value = r.decimal;
  r.value_over = r.decimal_over;
}

expdigits(r) ::= digit(d). { r.value = d; }
expdigits(r) ::= expdigits(b) digit(d). {
  r.value = 0;
  if (b.value > (INT64_MAX - static_cast<int64_t>(d)) / 10) {
    state->error = 1;
  } else {
    r.value = b.value * 10 + d;
  }
}

zerodecimal(r) ::= octal(o) EIGHT. { r = o; add_decimal(r, 8); }
zerodecimal(r) ::= octal(o) NINE. { r = o; add_decimal(r, 9); }
zerodecimal(r) ::= zerodecimal(b) digit(d). { r = b; add_decimal(r, d); }

octal(r) ::= LZERO. { r = first_digit(0); }
octal(r) ::= octal(b) octaldigit(d). {
  r = b;
  accumulate(r.value, r.value_over, 8, d);
  add_decimal(r, d);
}

hex(r) ::= LZERO X hexdigits(h). { r = h; }
hexdigits(r) ::= hexdigit(d). { r = first_digit(d); }
hexdigits(r) ::= hexdigits(b) hexdigit(d). {
  r = b;
  accumulate(r.value, r.value_over, 16, d);
}

hexdigit(r) ::= digit(d). { r = d; }
hexdigit(r) ::= A. { r = 10; }
hexdigit(r) ::= B. { r = 11; }
hexdigit(r) ::= C. { r = 12; }
hexdigit(r) ::= D. { r = 13; }
hexdigit(r) ::= E. { r = 14; }
hexdigit(r) ::= F. { r = 15; }

digit(r) ::= D0. { r = 0; }
digit(r) ::= D1. { r = 1; }
digit(r) ::= D2. { r = 2; }
digit(r) ::= D3. { r = 3; }
digit(r) ::= D4. { r = 4; }
digit(r) ::= D5. { r = 5; }
digit(r) ::= D6. { r = 6; }
digit(r) ::= D7. { r = 7; }
digit(r) ::= EIGHT. { r = 8; }
digit(r) ::= NINE. { r = 9; }

octaldigit(r) ::= D0. { r = 0; }
octaldigit(r) ::= D1. { r = 1; }
octaldigit(r) ::= D2. { r = 2; }
octaldigit(r) ::= D3. { r = 3; }
octaldigit(r) ::= D4. { r = 4; }
octaldigit(r) ::= D5. { r = 5; }
octaldigit(r) ::= D6. { r = 6; }
octaldigit(r) ::= D7. { r = 7; }

%code {
static_assert(JSON_NUMTK_E == JSON_NUM_E && JSON_NUMTK_DOT == JSON_NUM_DOT &&
              JSON_NUMTK_PLUS == JSON_NUM_PLUS && JSON_NUMTK_MINUS == JSON_NUM_MINUS &&
              JSON_NUMTK_EIGHT == JSON_NUM_EIGHT && JSON_NUMTK_NINE == JSON_NUM_NINE &&
              JSON_NUMTK_LZERO == JSON_NUM_LEADING_ZERO && JSON_NUMTK_X == JSON_NUM_X &&
              JSON_NUMTK_D0 == JSON_NUM_D0 && JSON_NUMTK_D7 == JSON_NUM_D7 &&
              JSON_NUMTK_A == JSON_NUM_A && JSON_NUMTK_F == JSON_NUM_F,
              "number kinds and grammar terminals disagree");

void* NumberParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx) {
  return LemonParserAlloc(alloc, ctx, sizeof(yyParser), numberGrammarInit);
}

void NumberParserFree(void* parser, json_free_fn free_fn, struct json_ctx* ctx) {
  LemonParserFree(parser, numberGrammarFinalize, free_fn, ctx);
}

void NumberParserReset(void* parser) {
  if (!parser) return;
  numberGrammarFinalize(parser);
  numberGrammarInit(parser);
}

void NumberParserPrepare(void* parser) { NumberParserReset(parser); }

void NumberParser(void* parser, int kind, int character, json_number_state* state) {
  numberGrammar(parser, kind, character, state);
}
}
