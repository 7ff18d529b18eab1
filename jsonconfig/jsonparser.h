// Parser of the relaxed JSON dialect: text in, value tree out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsontokeniser.h"

// Value handed to the document grammar with each token.
struct json_token_value {
  const char* start;
  int32_t length;
};

// One parse: the tokeniser, the generated document parser and the slots
// through which they exchange token values.
struct json_parser {
  struct json_ctx* ctx;
  json_token* token;
  json_tokeniser* tokeniser;
  int32_t error;  // 0 none, 1 syntax error or invalid input, 12 out of memory
  int32_t reserved0;
  int32_t reserved1;
  _jsonvalue* result;
  double number_slot;
  char* string_slot;  // the tokeniser's string buffer
  void* grammar;
  int64_t integer_slot;  // exact value of the last integer literal
};

// Parses a NUL-terminated text. On failure returns null and sets *row and
// *col (either may be null) to the 0-based line and the column of the last
// token read; on success they are 0. Null ctx or text: null, row and col
// untouched.
_jsonvalue* parse_json_string(struct json_ctx* ctx, const char* text, int* row, int* col);

// Reads a whole file and parses it as parse_json_string does. Row and col are
// -1 when the file cannot be read or is empty.
_jsonvalue* parse_json_file(struct json_ctx* ctx, const char* path, int* row, int* col);

json_parser* jsonParserAllocate(struct json_ctx* ctx);
// 0 success (tree in parser->result), 1 syntax error or invalid input,
// 12 allocation failure, 22 null parser or text.
int32_t jsonParse(json_parser* parser, const char* text, int allow_bare_names);
void jsonParserDestroy(json_parser* parser);

// Generated document parser.
void* jsonParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx);
void jsonParserFree(void* parser, json_free_fn free_fn, struct json_ctx* ctx);
void jsonParserPrepare(void* parser);
void jsonParserReset(void* parser);
void jsonParser(void* parser, int token, json_parser* owner, json_token_value value);
void jsonParserSetTrace(FILE* stream, const char* prompt);
int jsonParserPrintCoverage(FILE* stream);
