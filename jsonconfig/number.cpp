#include "jsonconfig/number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "jsonconfig/jsontokeniser.h"

const signed char json_number_kinds[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   // 0x00
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   // 0x10
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1, 0,  -1, 2,  0,   // 0x20
    9,  10, 11, 12, 13, 14, 15, 16, 5,  6,  0,  0,  0,  0,  0,  0,   // 0x30
    0,  17, 18, 19, 20, 1,  21, 0,  0,  0,  0,  0,  0,  0,  0,  0,   // 0x40
    0,  0,  0,  0,  0,  0,  0,  0,  8,  0,  0,  0,  0,  0,  0,  0,   // 0x50
    0,  17, 18, 19, 20, 1,  21, 0,  0,  0,  0,  0,  0,  0,  0,  0,   // 0x60
    0,  0,  0,  0,  0,  0,  0,  0,  8,  0,  0,  0,  0,  0,  0,  0,   // 0x70
};

int json_number_kind(unsigned char c) {
  if (c >= 128) return JSON_NUM_END;
  int kind = json_number_kinds[c];
  return kind < 0 ? JSON_NUM_END : kind;
}

namespace {

constexpr uint64_t kInt64Max = 0x7FFFFFFFFFFFFFFFull;

inline int kind_of(unsigned char c) { return c < 128 ? static_cast<int>(json_number_kinds[c]) : 0; }

// The double nearest to an accepted real literal's digits [begin, end) (no
// sign; a leading 0 reads as decimal). `estimate`, the value folded digit by
// digit, only decides the side of a value beyond the double range: infinity
// or zero, as strtod gives.
double nearest_double(const char* begin, const char* end, double estimate) {
  double value = 0;
  const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return std::fabs(estimate) >= 1 ? HUGE_VAL : 0.0;
  if (r.ec != std::errc() || r.ptr != end) return estimate;  // not for a literal the grammar took
  return value;
}


// Stores the literal's value in the tokeniser's targets and returns its token.
int finish_literal(json_tokeniser* t, int sign) {
  const json_number_state* state = &t->number;
  if (state->error) return JSON_TOKEN_ILLEGAL;
  double value = sign < 0 ? -state->value : state->value;
  if (state->real) {
    if (t->number_target) *t->number_target = value;
    return JSON_TOKEN_REAL;
  }
  // Integers must fit the signed 64-bit range exactly.
  uint64_t magnitude = state->magnitude;
  if (state->magnitude_over) return JSON_TOKEN_ILLEGAL;
  if (sign > 0 && magnitude > kInt64Max) return JSON_TOKEN_ILLEGAL;
  if (sign < 0 && magnitude > kInt64Max + 1) return JSON_TOKEN_ILLEGAL;
  int64_t integer = sign < 0 ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (t->number_target) *t->number_target = value;
  if (t->integer_target) *t->integer_target = integer;
  return JSON_TOKEN_INTEGER;
}

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Ends a literal where the grammar path would end it: at a character that is
// not part of a number, or at a sign of an integer literal.
inline bool ends_literal(int c, bool real) {
  int kind = kind_of(static_cast<unsigned char>(c));
  return kind == JSON_NUM_END || (kind == JSON_NUM_SIGN_MARKER && !real);
}

constexpr int kMaxPlainIntegerDigits = 19;   // always fits in 64 bits
constexpr int kMaxPlainFractionDigits = 97;  // what the grammar's stack holds

// The common shapes (digits, and digits '.' digits) computed directly with the
// grammar's own arithmetic; false leaves everything to the grammar.
bool read_plain_literal(json_tokeniser* t, int& sign) {
  const char* p = t->cursor;  // after the first character
  int first = t->current;
  sign = 1;
  if (first == '+' || first == '-') {
    sign = first == '-' ? -1 : 1;
    if (!is_digit(*p)) return false;
    first = static_cast<unsigned char>(*p++);
  } else if (first == '0' && is_digit(*p)) {
    return false;  // octal, or a decimal integer part of a real
  } else if (!is_digit(first)) {
    return false;
  }
  const char* digits_begin = p - 1;
  uint64_t integer = static_cast<uint64_t>(first - '0');
  int digits = 1;
  while (is_digit(*p)) {
    if (++digits > kMaxPlainIntegerDigits) return false;
    integer = integer * 10 + static_cast<uint64_t>(*p++ - '0');
  }
  json_number_state* state = &t->number;
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
  if (*p == '.') {
    const char* fraction = ++p;
    while (is_digit(*p)) ++p;
    if (p - fraction > kMaxPlainFractionDigits || !ends_literal(*p, true)) return false;
    state->real = 1;
    state->value = nearest_double(digits_begin, p, static_cast<double>(integer));
  } else {
    if (!ends_literal(*p, false)) return false;
    state->value = static_cast<double>(integer);
    state->magnitude = integer;
  }
  // Consume the literal; it holds no line feed.
  int32_t n = static_cast<int32_t>(p - t->cursor);
  t->cursor = p;
  t->count += static_cast<uint64_t>(n);
  t->column_counter += n;
  if (n > 0) t->current = static_cast<unsigned char>(p[-1]);
  t->peeked = static_cast<unsigned char>(*p);
  return true;
}

}  // namespace

int json_read_number_grammar(json_tokeniser* t) {
  void* parser = t->number_parser;
  json_number_state* state = &t->number;
  NumberParserReset(parser);
  std::memset(static_cast<void*>(state), 0, sizeof(*state));

  int sign = 1;
  int c = t->current;
  const char* digits_begin = t->cursor - (c == '+' || c == '-' ? 0 : 1);
  int kind;
  if (c == '+' || c == '-') {
    sign = c == '-' ? -1 : 1;
    c = json_source_peek(t);
    kind = json_number_kind(static_cast<unsigned char>(c));  // a second sign is not a digit
    if (kind != JSON_NUM_END) json_source_read(t);
  } else if (c == '0') {
    kind = JSON_NUM_LEADING_ZERO;
  } else {
    kind = json_number_kind(static_cast<unsigned char>(c));
  }
  if (kind != JSON_NUM_END) {
    if (kind == JSON_NUM_DOT) state->real = 1;
    NumberParser(parser, kind, c, state);
    while (!state->error) {
      c = json_source_peek(t);
      kind = kind_of(static_cast<unsigned char>(c));
      if (kind == JSON_NUM_SIGN_MARKER) {
        if (!state->real) break;
        kind = c == '+' ? JSON_NUM_PLUS : JSON_NUM_MINUS;
      }
      if (kind == JSON_NUM_END) break;
      json_source_read(t);
      if (kind == JSON_NUM_DOT) state->real = 1;
      NumberParser(parser, kind, c, state);
    }
  }
  NumberParser(parser, JSON_NUM_END, 0, state);
  // The grammar checks the literal; a real's value is the nearest double to
  // its digits, not the digit-by-digit fold.
  if (!state->error && state->real)
    state->value = nearest_double(digits_begin, t->cursor, state->value);
  return finish_literal(t, sign);
}

int json_read_number(json_tokeniser* t) {
  int sign = 1;
  if (read_plain_literal(t, sign)) return finish_literal(t, sign);
  return json_read_number_grammar(t);
}
