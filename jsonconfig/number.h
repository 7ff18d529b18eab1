// Number literals of the relaxed JSON dialect: a character classifier and a
// small LALR(1) parser driven one character at a time by the tokeniser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jsonconfig/jsonctx.h"

// Character kinds: the terminals of the number grammar.
enum {
  JSON_NUM_END = 0,  // not part of a number / end marker
  JSON_NUM_E = 1,
  JSON_NUM_DOT = 2,
  JSON_NUM_PLUS = 3,
  JSON_NUM_MINUS = 4,
  JSON_NUM_EIGHT = 5,
  JSON_NUM_NINE = 6,
  JSON_NUM_LEADING_ZERO = 7,
  JSON_NUM_X = 8,
  JSON_NUM_D0 = 9,  // 0 .. 7 are 9 .. 16
  JSON_NUM_D7 = 16,
  JSON_NUM_A = 17,
  JSON_NUM_B = 18,
  JSON_NUM_C = 19,
  JSON_NUM_D = 20,
  JSON_NUM_F = 21,
};

// "+" and "-" carry this marker in the kind table; the reader decides.
constexpr signed char JSON_NUM_SIGN_MARKER = -1;

extern const signed char json_number_kinds[128];

// Kind of a byte, with bytes of 0x80 and above and the sign marker mapped to
// 0 (not part of a number).
int json_number_kind(unsigned char c);

// Result of one literal.
struct json_number_state {
  int32_t error;  // set by the number parser on an invalid sequence
  double value;
  int32_t real;
  // Integer literals: the exact magnitude, kept out of the double.
  uint64_t magnitude;
  int32_t magnitude_over;  // the magnitude does not fit in 64 bits
};

// Semantic values of the number grammar.
struct json_number_digits {
  uint64_t value;     // digits in the literal's own radix
  uint64_t decimal;   // the same digit string read as decimal
  double real;        // the digit string read as decimal, in double precision
  uint8_t value_over;
  uint8_t decimal_over;
};

struct json_number_exponent {
  int64_t value;
};

struct json_number_real {
  double value;
  uint64_t integer;  // exact value of an integer part with exponent
  uint8_t integer_ok;
};

// Generated parser for the number grammar.
void* NumberParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx);
void NumberParserFree(void* parser, json_free_fn free_fn, struct json_ctx* ctx);
void NumberParserReset(void* parser);
void NumberParserPrepare(void* parser);
void NumberParser(void* parser, int kind, int character, json_number_state* state);

struct json_tokeniser;

// Reads one literal whose first character the tokeniser has just read.
// Stores the value in the tokeniser's targets and returns 11 (integer),
// 12 (real) or 0 (invalid).
// Plain decimal integers and reals are read directly, with the same value
// and the same end as the grammar; every other literal goes through the
// grammar. A real's value is the double nearest to its digits.
int json_read_number(json_tokeniser* t);

// The same, always through the grammar.
int json_read_number_grammar(json_tokeniser* t);
