// Tokeniser of the relaxed JSON dialect: character source over a text
// buffer, character classes, keyword trie, strings with escapes and joining of
// adjacent literals, comments, and the number reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jsonconfig/jsonctx.h"
#include "jsonconfig/number.h"

// Token codes: the terminals of the document grammar.
enum {
  JSON_TOKEN_ILLEGAL = 0,
  JSON_TOKEN_EOF = 1,
  JSON_TOKEN_LBRACE = 2,
  JSON_TOKEN_RBRACE = 3,
  JSON_TOKEN_COMMA = 4,
  JSON_TOKEN_COLON = 5,
  JSON_TOKEN_LBRACKET = 6,
  JSON_TOKEN_RBRACKET = 7,
  JSON_TOKEN_NULL = 8,
  JSON_TOKEN_TRUE = 9,
  JSON_TOKEN_FALSE = 10,
  JSON_TOKEN_INTEGER = 11,
  JSON_TOKEN_REAL = 12,
  JSON_TOKEN_STRING = 13,
  JSON_TOKEN_NAME = 14,
};

// Character classes.
enum {
  JSON_CHAR_INVALID = 0,
  JSON_CHAR_END = 1,
  JSON_CHAR_SPACE = 2,
  JSON_CHAR_SINGLE = 3,
  JSON_CHAR_NUMBER = 4,
  JSON_CHAR_STRING = 5,
  JSON_CHAR_NAME = 6,
  JSON_CHAR_COMMENT = 7,
};

extern const unsigned char json_char_types_ex[128];  // bare member names allowed
extern const unsigned char json_char_types[128];     // bare member names refused
extern const unsigned char json_single_types[128];   // one-character tokens

struct json_keyword_node {
  char character;
  uint8_t token;
  uint8_t first_child;  // 0: no children
  uint8_t last_child;
};

constexpr int JSON_KEYWORD_NODES = 14;
extern const json_keyword_node json_keyword_tree[JSON_KEYWORD_NODES];

const char* json_token_name(int code);

// Where the last token began, and its length in characters.
struct json_token {
  const char* start;
  int32_t line;
  int32_t column;
  int32_t length;
};

struct json_position {
  uint8_t current;
  uint8_t peeked;
  const char* cursor;
  int32_t line;
  int32_t column;
  int32_t column_counter;
  uint64_t count;
};

constexpr int JSON_POSITION_DEPTH = 3;
constexpr uint64_t JSON_STRING_BUFFER_START = 128;

struct json_tokeniser;

typedef int (*json_read_char_fn)(json_tokeniser* t);
typedef int (*json_peek_char_fn)(json_tokeniser* t);
typedef int (*json_read_peek_fn)(json_tokeniser* t);
typedef void (*json_push_posn_fn)(json_tokeniser* t);
typedef void (*json_pop_posn_fn)(json_tokeniser* t, int restore);
typedef const char* (*json_pointer_fn)(json_tokeniser* t);

struct json_tokeniser {
  const char* text;
  const char* cursor;
  uint8_t current;
  uint8_t peeked;
  uint64_t count;  // characters of the current token
  int32_t previous;
  int32_t state;  // 255 prepared, -2 reading, else the last token returned
  int32_t line;    // 0-based
  // 1-based column of the last character read: the column counter, except
  // directly after a line feed, when the counter is 0 and this field holds
  // the line feed's column (see json_source_column).
  int32_t column;
  int32_t column_counter;
  json_position positions[JSON_POSITION_DEPTH];
  int32_t depth;
  void* number_parser;
  json_number_state number;
  int32_t keyword_state;  // -1: no longer matching
  const json_keyword_node* keywords;
  int32_t node;
  json_read_char_fn read_char;
  json_peek_char_fn peek_char;
  json_read_peek_fn read_peek;
  json_push_posn_fn push_posn;
  json_pop_posn_fn pop_posn;
  json_pointer_fn pointer;
  struct json_ctx* ctx;
  double* number_target;
  char** string_target;
  char* write;
  uint64_t capacity;
  uint64_t length;  // string length plus one
  json_token* token;
  int32_t unquoted;
  // Exact value of an integer literal.
  int64_t* integer_target;
  // The string buffer itself, mirrored into the string target.
  char* buffer;
  // Set when the string buffer could not grow; the token is then 0.
  int32_t alloc_failed;
};

// Character source over a NUL-terminated buffer. A NUL is never stepped over.
// The tokeniser reads its buffer through the inline forms below; the function
// members of json_tokeniser point at the out-of-line ones.
inline int json_source_read(json_tokeniser* t) {
  unsigned char c = static_cast<unsigned char>(*t->cursor);
  t->current = c;
  ++t->column_counter;
  if (c == 0) return 0;
  ++t->cursor;
  ++t->count;
  if (c == '\n') {
    ++t->line;
    t->column = t->column_counter;
    t->column_counter = 0;
  }
  return c;
}

// 1-based column of the last character read (0 before the first).
inline int32_t json_source_column(const json_tokeniser* t) {
  return t->column_counter ? t->column_counter : t->column;
}

inline int json_source_peek(json_tokeniser* t) {
  t->peeked = static_cast<unsigned char>(*t->cursor);
  return t->peeked;
}

inline void json_source_push(json_tokeniser* t) {
  if (t->depth >= JSON_POSITION_DEPTH) return;
  json_position& p = t->positions[t->depth++];
  p.current = t->current;
  p.peeked = t->peeked;
  p.cursor = t->cursor;
  p.line = t->line;
  p.column = t->column;
  p.column_counter = t->column_counter;
  p.count = t->count;
}

// Drops the last saved position, putting it back when `restore` is non-zero.
inline void json_source_pop(json_tokeniser* t, int restore) {
  if (t->depth <= 0) return;
  const json_position& p = t->positions[--t->depth];
  if (!restore) return;
  t->current = p.current;
  t->peeked = p.peeked;
  t->cursor = p.cursor;
  t->line = p.line;
  t->column = p.column;
  t->column_counter = p.column_counter;
  t->count = p.count;
}

int buffer_read_char(json_tokeniser* t);
int buffer_peek_char(json_tokeniser* t);
int buffer_read_peek(json_tokeniser* t);
void buffer_push_posn(json_tokeniser* t);
void buffer_pop_posn(json_tokeniser* t, int restore);
const char* buffer_pointer(json_tokeniser* t);

json_tokeniser* json_tokeniser_alloc(struct json_ctx* ctx);
void json_tokeniser_free(json_tokeniser* t);
void json_tokeniser_prepare(json_tokeniser* t, const char* text);
void json_tokeniser_targets(json_tokeniser* t, char** string_slot, double* number_slot,
                            json_token* token);
void json_tokeniser_integer_target(json_tokeniser* t, int64_t* integer_slot);
void json_tokeniser_unquoted_membernames(json_tokeniser* t, int flag);
int json_tokeniser_unquote_membernames_allowed(const json_tokeniser* t);
int json_get_token(json_tokeniser* t);
int json_tokeniser_need_quote_member_name(const char* text);

// Reads the four hexadecimal digits of a \u escape: 0, or 22 when one is not
// a hexadecimal digit.
int read4hexchars(json_tokeniser* t, uint32_t* out);
