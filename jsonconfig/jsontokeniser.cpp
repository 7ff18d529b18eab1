/*
 * Turns NUL-terminated text into tokens one call at a time. json_get_token reads a character,
 * looks up its class in one of two tables (the wider one when unquoted member names are on), and
 * dispatches to the readers for white space, punctuation, numbers, strings, names and keywords,
 * and comments. String contents and bare names are built in a growable buffer owned by the
 * tokeniser; its current address is copied into the caller's string slot whenever it is reset or
 * moved. The token record receives the start, line, column and byte length of each token. A
 * tokeniser is allocated, given its targets, then prepared for each text, and the bulk scanners
 * keep cursor, count, line and column as character-by-character reads would.
 */
#include "jsonconfig/jsontokeniser.h"

#include <cstring>

#include "jsonconfig/number.h"

// Class table chosen when unquoted member names are allowed. It is consulted only for bytes below
// 128; json_get_token treats higher bytes as invalid without looking here.
const unsigned char json_char_types_ex[128] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 2, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 4, 4, 7,  // 0x20
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 0, 0, 0, 0, 0,  // 0x30
    0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  // 0x40
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 0, 3, 0, 6,  // 0x50
    0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  // 0x60
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 0, 3, 0, 0,  // 0x70
};

// Class table used when member names must be quoted.
const unsigned char json_char_types[128] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 2, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 4, 7,  // 0x20
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 0, 0, 0, 0, 0,  // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0,  // 0x50
    0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 6, 0,  // 0x60
    0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0,  // 0x70
};

// Gives the token code for characters of the single class, indexed by the character itself.
const unsigned char json_single_types[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,  // 0x20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0,  // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 7, 0, 0,  // 0x50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0,  // 0x70
};

// A trie of the keywords: each node holds a character, a token (nonzero only where a keyword ends)
// and the index range of its children, which sit next to each other. For example, "true" walks
// root to 3 ('t'), 6 ('r'), 9 ('u') and 12 ('e'), and 12 carries the token.
const json_keyword_node json_keyword_tree[JSON_KEYWORD_NODES] = {
    {0, 0, 1, 3},     // root
    {'f', 0, 4, 4},   // 1
    {'n', 0, 5, 5},   // 2
    {'t', 0, 6, 6},   // 3
    {'a', 0, 7, 7},   // 4  fa
    {'u', 0, 8, 8},   // 5  nu
    {'r', 0, 9, 9},   // 6  tr
    {'l', 0, 10, 10}, // 7  fal
    {'l', 0, 11, 11}, // 8  nul
    {'u', 0, 12, 12}, // 9  tru
    {'s', 0, 13, 13}, // 10 fals
    {'l', 8, 0, 0},   // 11 null
    {'e', 9, 0, 0},   // 12 true
    {'e', 10, 0, 0},  // 13 false
};

const char* json_token_name(int code) {
  static const char* const names[] = {"Illegal", "EOF",  "{",    "}",       ",",
                                      ":",       "[",    "]",    "null",    "true",
                                      "false",   "integer", "real", "string", "name"};
  // Any code outside the table reads as "Illegal" instead of indexing past the array.
  if (code < 0 || code > JSON_TOKEN_NAME) return names[0];
  return names[code];
}

// ---------------------------------------------------------------------------
// Character source over a text buffer.

int buffer_read_char(json_tokeniser* t) { return json_source_read(t); }

// These wrappers expose the inline source functions through the function-pointer members installed
// in json_tokeniser_alloc. read_peek reads again because the peeked character has not been
// consumed yet.
int buffer_peek_char(json_tokeniser* t) { return json_source_peek(t); }

// The peeked character is the one at the cursor: consume it.
int buffer_read_peek(json_tokeniser* t) { return json_source_read(t); }

void buffer_push_posn(json_tokeniser* t) { json_source_push(t); }

void buffer_pop_posn(json_tokeniser* t, int restore) { json_source_pop(t, restore); }

const char* buffer_pointer(json_tokeniser* t) { return t->cursor; }

// ---------------------------------------------------------------------------
// Tokeniser lifetime.

json_tokeniser* json_tokeniser_alloc(struct json_ctx* ctx) {
  if (!ctx || !ctx->malloc || !ctx->free) return nullptr;
  auto* t = static_cast<json_tokeniser*>(ctx->malloc(ctx, sizeof(json_tokeniser)));
  if (!t) return nullptr;
  std::memset(static_cast<void*>(t), 0, sizeof(json_tokeniser));
  t->ctx = ctx;
  t->buffer = static_cast<char*>(ctx->malloc(ctx, JSON_STRING_BUFFER_START));
  t->number_parser = NumberParserAlloc(ctx->malloc, ctx);
  // If either allocation fails, whatever was obtained is released and the caller gets null, so it
  // never sees a partly built tokeniser.
  if (!t->buffer || !t->number_parser) {
    if (t->buffer) ctx->free(ctx, t->buffer);
    NumberParserFree(t->number_parser, ctx->free, ctx);
    ctx->free(ctx, t);
    return nullptr;
  }
  // The buffer always holds a NUL-terminated string. length counts that terminator, so 1 means
  // empty, and write points at the NUL (write == buffer + length - 1).
  t->buffer[0] = 0;
  t->write = t->buffer;
  t->capacity = JSON_STRING_BUFFER_START;
  t->length = 1;
  t->keywords = json_keyword_tree;
  // -1 means no keyword match is in progress.
  t->keyword_state = -1;
  t->read_char = buffer_read_char;
  t->peek_char = buffer_peek_char;
  t->read_peek = buffer_read_peek;
  t->push_posn = buffer_push_posn;
  t->pop_posn = buffer_pop_posn;
  t->pointer = buffer_pointer;
  // Any state of 2 or more lets json_get_token proceed.
  t->state = 255;
  return t;
}

void json_tokeniser_free(json_tokeniser* t) {
  if (!t) return;
  struct json_ctx* ctx = t->ctx;
  NumberParserFree(t->number_parser, ctx->free, ctx);
  if (t->buffer) ctx->free(ctx, t->buffer);
  // The caller's slot would otherwise keep pointing at the buffer freed just above.
  if (t->string_target) *t->string_target = nullptr;
  ctx->free(ctx, t);
}

void json_tokeniser_prepare(json_tokeniser* t, const char* text) {
  if (!t) return;
  t->text = text;
  t->cursor = text;
  // Resetting state lets json_get_token run again after a previous text stopped it. Line, column
  // and count are not reset here.
  t->state = 255;
  t->current = 0;
  t->peeked = 0;
  t->depth = 0;
  t->alloc_failed = 0;
}

void json_tokeniser_targets(json_tokeniser* t, char** string_slot, double* number_slot,
                            json_token* token) {
  if (!t) return;
  t->string_target = string_slot;
  t->number_target = number_slot;
  t->token = token;
  // The slot is valid as soon as targets are set, holding the empty string until the first string
  // token arrives.
  if (string_slot) *string_slot = t->buffer;
}

void json_tokeniser_integer_target(json_tokeniser* t, int64_t* integer_slot) {
  if (t) t->integer_target = integer_slot;
}

void json_tokeniser_unquoted_membernames(json_tokeniser* t, int flag) {
  if (t) t->unquoted = flag ? 1 : 0;
}

int json_tokeniser_unquote_membernames_allowed(const json_tokeniser* t) {
  return t ? t->unquoted : 0;
}

// Returns 1 as soon as a character falls outside A-Z, a-z, 0-9 and underscore: "max_size" gives 0
// and "a-b" gives 1. An empty or null text gives 0.
int json_tokeniser_need_quote_member_name(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_';
    if (!plain) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Token reading.

namespace {

inline int rd(json_tokeniser* t) { return json_source_read(t); }
inline int pk(json_tokeniser* t) { return json_source_peek(t); }
// rp is the same read as rd; it marks the consumption of a character just inspected with pk.
inline int rp(json_tokeniser* t) { return json_source_read(t); }

inline bool is_space(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline bool is_name_char(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_';
}

inline int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end a run of plain string bytes.
struct run_stops {
  bool stop[256];
  // Built at compile time: a run of string bytes stops only at NUL, a double quote or a backslash.
  // Control characters and bytes of 128 and above are copied as they are.
  constexpr run_stops() : stop() {
    stop[0] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr run_stops kRunStops;

// --- string buffer ---

void string_reset(json_tokeniser* t) {
  t->write = t->buffer;
  t->length = 1;
  t->buffer[0] = 0;
  // The caller's slot is refreshed because string_room may have moved the buffer since the last
  // token.
  if (t->string_target) *t->string_target = t->buffer;
}

// Makes room for `n` more bytes, growing the capacity by `grow` when needed.
bool string_room(json_tokeniser* t, uint64_t n, uint64_t grow) {
  // Example: length 10, capacity 16, n 20, grow 128. Since 30 > 16, the buffer is reallocated to
  // 144. When grow is too small, the capacity becomes exactly length + n.
  if (t->length + n <= t->capacity) return true;
  uint64_t capacity = t->capacity + grow;
  if (capacity < t->length + n) capacity = t->length + n;
  auto* p = static_cast<char*>(t->ctx->realloc(t->ctx, t->buffer, capacity));
  // On failure the old buffer stays valid and unchanged. alloc_failed is what lets jsonParse
  // report 12 instead of a syntax error.
  if (!p) {
    t->alloc_failed = 1;
    return false;
  }
  t->buffer = p;
  t->capacity = capacity;
  // realloc may move the block, so write is rebuilt from length instead of being kept as a
  // pointer.
  t->write = p + (t->length - 1);
  if (t->string_target) *t->string_target = p;
  return true;
}

inline bool append_bytes(json_tokeniser* t, const char* bytes, uint64_t n, uint64_t grow) {
  if (!string_room(t, n, grow)) return false;
  std::memcpy(t->write, bytes, n);
  t->write += n;
  t->length += n;
  *t->write = 0;
  return true;
}

inline bool append_byte(json_tokeniser* t, int c) {
  char b = static_cast<char>(c);
  return append_bytes(t, &b, 1, 128);
}

// Copies the run of plain bytes at the cursor in one block and keeps the
// source's bookkeeping as if each byte had been read.
bool append_run(json_tokeniser* t) {
  const char* begin = t->cursor;
  const char* p = begin;
  const char* last_lf = nullptr;
  const char* prev_lf = nullptr;
  int32_t lines = 0;
  // Called after the first byte of the run has already been read. The scan works on raw text,
  // bypassing the source functions.
  while (!kRunStops.stop[static_cast<unsigned char>(*p)]) {
    if (*p == '\n') {
      ++lines;
      prev_lf = last_lf;
      last_lf = p;
    }
    ++p;
  }
  uint64_t n = static_cast<uint64_t>(p - begin);
  // With an empty run nothing changes; returning early also avoids reading p[-1] before begin.
  if (n == 0) return true;
  // Growing by the run length plus 128 covers the whole run in one reallocation.
  if (!append_bytes(t, begin, n, n + 128)) return false;
  t->cursor = p;
  t->count += n;
  t->current = static_cast<unsigned char>(p[-1]);
  if (lines) {
    // Column of the last line feed, in case the run ends with it.
    t->line += lines;
    // Example with column_counter 3 and run "ab\ncd": the only line feed is at offset 2, so column
    // becomes 3 + 2 + 1 = 6 and column_counter 5 - 2 - 1 = 2. With two or more line feeds, column
    // is the distance between the last two.
    t->column = prev_lf ? static_cast<int32_t>(last_lf - prev_lf)
                        : t->column_counter + static_cast<int32_t>(last_lf - begin) + 1;
    t->column_counter = static_cast<int32_t>(p - last_lf - 1);
  } else {
    t->column_counter += static_cast<int32_t>(n);
  }
  return true;
}

// Consumes the run of white space at the cursor in one pass, with the same
// bookkeeping as reading it character by character.
void skip_space_run(json_tokeniser* t) {
  const char* begin = t->cursor;
  const char* p = begin;
  const char* last_lf = nullptr;
  const char* prev_lf = nullptr;
  int32_t lines = 0;
  // The first white-space character was already consumed by rd. The scan continues over the rest,
  // and peeked receives the first byte that is not white space, even when the run is empty.
  while (is_space(static_cast<unsigned char>(*p))) {
    if (*p == '\n') {
      ++lines;
      prev_lf = last_lf;
      last_lf = p;
    }
    ++p;
  }
  int32_t n = static_cast<int32_t>(p - begin);
  if (n == 0) {
    t->peeked = static_cast<unsigned char>(*p);
    return;
  }
  t->cursor = p;
  t->count += static_cast<uint64_t>(n);
  t->current = static_cast<unsigned char>(p[-1]);
  t->peeked = static_cast<unsigned char>(*p);
  if (lines) {
    t->line += lines;
    t->column = prev_lf ? static_cast<int32_t>(last_lf - prev_lf)
                        : t->column_counter + static_cast<int32_t>(last_lf - begin) + 1;
    t->column_counter = static_cast<int32_t>(p - last_lf - 1);
  } else {
    t->column_counter += n;
  }
}

bool append_utf8(json_tokeniser* t, uint32_t cp) {
  char b[4];
  // Standard UTF-8 encoding: for example, 0xE9 gives the two bytes 0xC3 0xA9. The grow values
  // leave about 128 spare bytes beyond the encoded character.
  if (cp < 0x80) return append_byte(t, static_cast<int>(cp));
  if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return append_bytes(t, b, 2, 130);
  }
  if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return append_bytes(t, b, 3, 131);
  }
  // Only a combined surrogate pair can reach four bytes, so cp is at most 0x10FFFF here.
  b[0] = static_cast<char>(0xF0 | (cp >> 18));
  b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  b[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return append_bytes(t, b, 4, 132);
}

// --- escapes ---

bool read_unicode_escape(json_tokeniser* t) {
  uint32_t cp = 0;
  if (read4hexchars(t, &cp) != 0) return false;
  if (cp == 0) return false;                       // would end the text early
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // low surrogate without a high one
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (rd(t) != '\\' || rd(t) != 'u') return false;
    uint32_t low = 0;
    if (read4hexchars(t, &low) != 0) return false;
    if (low < 0xDC00 || low > 0xDFFF) return false;
    // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  return append_utf8(t, cp);
}

bool read_escape(json_tokeniser* t) {
  // Called after a backslash. Any false result makes read_string return Illegal, whether the
  // escape is unknown or the buffer could not grow.
  int c = rd(t);
  switch (c) {
    case '"':
    case '\'':
    case '?':
    case '\\':
      return append_byte(t, c);
    case 'a': return append_byte(t, 7);
    case 'b': return append_byte(t, 8);
    case 'f': return append_byte(t, 12);
    case 'n': return append_byte(t, 10);
    case 'r': return append_byte(t, 13);
    case 't': return append_byte(t, 9);
    case 'v': return append_byte(t, 11);
    // Takes one or two hex digits: "\x41" gives 65, while "\x4g" gives 4 and leaves the g to be
    // read as ordinary text.
    case 'x': {
      int d = hex_value(pk(t));
      if (d < 0) return false;
      rp(t);
      int v = d;
      d = hex_value(pk(t));
      if (d >= 0) {
        rp(t);
        v = v * 16 + d;
      }
      if (v == 0) return false;
      return append_byte(t, v);
    }
    // Takes up to three octal digits: "\101" gives 65, and "\400" gives 256, which is refused as
    // larger than one byte.
    case '0': case '1': case '2': case '3':
    case '4': case '5': case '6': case '7': {
      int v = c - '0';
      for (int i = 0; i < 2; ++i) {
        int p = pk(t);
        if (p < '0' || p > '7') break;
        rp(t);
        v = v * 8 + (p - '0');
      }
      if (v == 0 || v > 0377) return false;
      return append_byte(t, v);
    }
    case 'u':
      return read_unicode_escape(t);
    default:
      return false;
  }
}

// At a closing quote: when only white space and one-line block comments
// stand before the next opening quote, continue into that literal. Otherwise
// the source goes back to where the look-ahead stopped being white space or a
// complete comment; what was skipped up to there would be skipped the same way
// by the next token, so it is not read twice.
bool join_next_literal(json_tokeniser* t) {
  // Nothing to look past: the saved position would be dropped unchanged.
  int next = pk(t);
  if (!is_space(next) && next != '"' && next != '/') return false;
  const uint64_t count = t->count;
  json_source_push(t);
  for (;;) {
    int c = pk(t);
    if (is_space(c)) {
      rp(t);
      continue;
    }
    if (c == '"') {
      rp(t);
      json_source_pop(t, 0);
      return true;
    }
    if (c != '/') break;
    // A comment may end the look-ahead half-way: keep its start.
    json_source_pop(t, 0);
    json_source_push(t);
    rp(t);
    // A slash without a star, including the start of a "//" comment, ends the look-ahead just
    // before that slash.
    if (pk(t) != '*') {
      json_source_pop(t, 1);
      t->count = count;
      return false;
    }
    rp(t);
    bool closed = false;
    for (;;) {
      c = rd(t);
      // A block comment that reaches a line feed or the end of the text does not allow a join, so
      // the source goes back to the comment's start.
      if (c == 0 || c == '\n') break;
      if (c == '*' && pk(t) == '/') {
        rp(t);
        closed = true;
        break;
      }
    }
    if (!closed) {
      json_source_pop(t, 1);
      t->count = count;
      return false;
    }
  }
  json_source_pop(t, 0);
  t->count = count;
  return false;
}

int read_string(json_tokeniser* t) {
  // Called after the opening quote. The buffer is emptied first, so a failed string leaves only a
  // partial text.
  string_reset(t);
  for (;;) {
    int c = rd(t);
    if (c == '"') {
      if (join_next_literal(t)) continue;
      return JSON_TOKEN_STRING;
    }
    if (c == '\\') {
      if (!read_escape(t)) return JSON_TOKEN_ILLEGAL;
      continue;
    }
    // Reaching the NUL before a closing quote means the string is unterminated.
    if (c == 0) return JSON_TOKEN_ILLEGAL;
    // The current byte is appended on its own, then the plain bytes after it are copied as one
    // block.
    if (!append_byte(t, c) || !append_run(t)) return JSON_TOKEN_ILLEGAL;
  }
}

// --- names and keywords ---

void keyword_match(json_tokeniser* t, int c) {
  // Once a character has missed, the name can no longer be a keyword, so the remaining characters
  // are ignored.
  if (t->keyword_state < 0) return;
  const json_keyword_node& node = t->keywords[t->node];
  if (node.first_child != 0) {
    for (int i = node.first_child; i <= node.last_child; ++i) {
      if (t->keywords[i].character == c) {
        t->node = i;
        return;
      }
    }
  }
  t->keyword_state = -1;
}

// The first character has already been read, and start points at it, so the text copied below
// includes it.
int read_name(json_tokeniser* t, int first, const char* start) {
  // The rest of the name has no line feed: consume it in one pass.
  const char* p = t->cursor;
  while (is_name_char(static_cast<unsigned char>(*p))) ++p;
  int32_t n = static_cast<int32_t>(p - t->cursor);
  t->keyword_state = 0;
  t->node = 0;
  keyword_match(t, first);
  // The walk stops at the first mismatch. "nul" ends on node 8, whose token is 0, so it is not a
  // keyword; "nulls" misses at the 's'.
  for (const char* q = t->cursor; q != p && t->keyword_state >= 0; ++q) keyword_match(t, *q);
  if (n > 0) {
    t->cursor = p;
    t->count += static_cast<uint64_t>(n);
    t->column_counter += n;
    t->current = static_cast<unsigned char>(p[-1]);
  }
  t->peeked = static_cast<unsigned char>(*p);
  if (t->keyword_state >= 0 && t->keywords[t->node].token != 0) return t->keywords[t->node].token;
  // With quoting required, any name that is not a complete keyword is Illegal.
  if (!t->unquoted) return JSON_TOKEN_ILLEGAL;
  string_reset(t);
  uint64_t length = static_cast<uint64_t>(t->cursor - start);
  if (!append_bytes(t, start, length, length + 128)) return JSON_TOKEN_ILLEGAL;
  return JSON_TOKEN_NAME;
}

// Moves the cursor to `end` with the bookkeeping of reading [begin, end)
// character by character; `lines` line feeds, the last two at `last_lf` and
// `prev_lf` (null when absent).
void consume_to(json_tokeniser* t, const char* begin, const char* end, int32_t lines,
                const char* prev_lf, const char* last_lf) {
  int32_t n = static_cast<int32_t>(end - begin);
  // Nothing is moved for an empty range, which also keeps end[-1] from reading before begin.
  if (n == 0) return;
  t->cursor = end;
  t->count += static_cast<uint64_t>(n);
  t->current = static_cast<unsigned char>(end[-1]);
  if (lines) {
    t->line += lines;
    t->column = prev_lf ? static_cast<int32_t>(last_lf - prev_lf)
                        : t->column_counter + static_cast<int32_t>(last_lf - begin) + 1;
    t->column_counter = static_cast<int32_t>(end - last_lf - 1);
  } else {
    t->column_counter += n;
  }
}

// Reading the NUL at the cursor: counted as a column, never stepped over.
inline void read_end(json_tokeniser* t) {
  t->current = 0;
  ++t->column_counter;
}

// After "/*": true when the comment is closed. Scans in one pass with the
// bookkeeping of reading up to and including the closing "*/" (or the NUL).
bool skip_block_comment(json_tokeniser* t) {
  const char* begin = t->cursor;
  const char* p = begin;
  const char* last_lf = nullptr;
  const char* prev_lf = nullptr;
  int32_t lines = 0;
  bool closed = false;
  for (;; ++p) {
    char c = *p;
    if (c == 0) break;
    if (c == '\n') {
      ++lines;
      prev_lf = last_lf;
      last_lf = p;
    } else if (c == '*') {
      t->peeked = static_cast<unsigned char>(p[1]);  // the look-ahead after a star
      if (p[1] == '/') {
        p += 2;
        closed = true;
        break;
      }
    }
  }
  consume_to(t, begin, p, lines, prev_lf, last_lf);
  // An unclosed comment consumes all the text plus the final NUL read, and json_get_token turns it
  // into Illegal.
  if (!closed) read_end(t);
  return closed;
}

// After "//": true at a line feed, false at the end of the text.
bool skip_line_comment(json_tokeniser* t) {
  const char* begin = t->cursor;
  // strchrnul returns the line feed, or the terminating NUL when the comment runs to the end.
  const char* p = strchrnul(begin, '\n');
  if (*p == '\n') {
    // The line feed is consumed as part of the comment, adding one line.
    consume_to(t, begin, p + 1, 1, nullptr, p);
    return true;
  }
  // A line comment that ends the text ends it cleanly: json_get_token reports EOF.
  consume_to(t, begin, p, 0, nullptr, nullptr);
  read_end(t);
  return false;
}

}  // namespace

int read4hexchars(json_tokeniser* t, uint32_t* out) {
  // Reads exactly four characters through rd. A bad digit returns 22 after it has been consumed,
  // and out is written only on success; for example, "00e9" gives 233.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int d = hex_value(rd(t));
    if (d < 0) return 22;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  if (out) *out = v;
  return 0;
}

int json_get_token(json_tokeniser* t) {
  if (!t || !t->cursor) return JSON_TOKEN_ILLEGAL;
  // State holds the previous token code. A code below 2 stops tokenising until
  // json_tokeniser_prepare resets it.
  if (t->state < 2) return JSON_TOKEN_ILLEGAL;
  if (t->token) t->token->length = 0;
  t->previous = t->state;
  t->state = -2;
  // The table is picked on each call, so changing the unquoted flag between tokens takes effect
  // from the next token.
  const unsigned char* classes = t->unquoted ? json_char_types_ex : json_char_types;
  int token = JSON_TOKEN_ILLEGAL;
  for (;;) {
    // Start, line and column are recorded again after each skipped run of space or comment, so the
    // token's position begins at its first significant character.
    const char* start = t->cursor;
    if (t->token) {
      t->token->start = start;
      t->token->line = t->line;
      t->token->column = json_source_column(t);
    }
    // Clearing count on each pass limits the token length to the bytes of the token itself.
    t->count = 0;
    int c = rd(t);
    // Bytes of 128 and above are invalid outside strings.
    int cls = c < 128 ? static_cast<int>(classes[c]) : static_cast<int>(JSON_CHAR_INVALID);
    switch (cls) {
      case JSON_CHAR_END:
        token = JSON_TOKEN_EOF;
        break;
      case JSON_CHAR_SPACE:
        skip_space_run(t);
        // White space produces no token, so the loop reads again.
        continue;
      case JSON_CHAR_SINGLE:
        token = json_single_types[c];
        break;
      case JSON_CHAR_NUMBER:
        token = json_read_number(t);
        break;
      case JSON_CHAR_STRING:
        token = read_string(t);
        break;
      case JSON_CHAR_NAME:
        token = read_name(t, c, start);
        break;
      case JSON_CHAR_COMMENT: {
        int p = pk(t);
        if (p == '*') {
          rp(t);
          // A closed comment is skipped like white space; an unclosed one is Illegal.
          if (skip_block_comment(t)) continue;
          token = JSON_TOKEN_ILLEGAL;
        } else if (p == '/') {
          rp(t);
          if (skip_line_comment(t)) continue;
          token = JSON_TOKEN_EOF;
        } else {
          // A lone slash is read as a name; it can never match a keyword, so it is Illegal unless
          // unquoted names are on.
          token = read_name(t, c, start);
        }
        break;
      }
      default:
        token = JSON_TOKEN_ILLEGAL;
        break;
    }
    break;
  }
  // The length covers every byte consumed for this token, including literals joined by
  // join_next_literal.
  if (t->token) t->token->length = static_cast<int32_t>(t->count);
  // Storing the token here is what the check at the top reads on the next call.
  t->state = token;
  return token;
}
