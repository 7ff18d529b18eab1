/*
 * Runs one parse from end to end. jsonParserAllocate builds the parser record, its token record,
 * the generated grammar and the tokeniser from one context, then points the tokeniser's string,
 * number and integer outputs at the record's slots. jsonParse prepares the tokeniser for a text
 * and feeds tokens to the grammar until the tokeniser yields Illegal or the grammar reports an
 * error, leaving the tree in result. Any earlier result is freed before a new parse and on
 * destroy. parse_json_string wraps allocate, parse and destroy, and parse_json_file reads a whole
 * file into memory first.
 */
#include "jsonconfig/jsonparser.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "jsonconfig/jsonwalk.h"

json_parser* jsonParserAllocate(struct json_ctx* ctx) {
  if (!ctx || !ctx->malloc || !ctx->free) return nullptr;
  auto* p = static_cast<json_parser*>(ctx->malloc(ctx, sizeof(json_parser)));
  if (!p) return nullptr;
  // Zeroing first means every pointer member is null, so jsonParserDestroy can run on a record
  // that was only partly built.
  std::memset(static_cast<void*>(p), 0, sizeof(json_parser));
  p->ctx = ctx;
  p->token = static_cast<json_token*>(ctx->malloc(ctx, sizeof(json_token)));
  if (p->token) std::memset(static_cast<void*>(p->token), 0, sizeof(json_token));
  p->grammar = jsonParserAlloc(ctx->malloc, ctx);
  p->tokeniser = json_tokeniser_alloc(ctx);
  if (!p->token || !p->grammar || !p->tokeniser) {
    jsonParserDestroy(p);
    return nullptr;
  }
  // From here on the tokeniser writes string contents, numbers and token positions straight into
  // this record, which the grammar reads through its owner argument.
  json_tokeniser_targets(p->tokeniser, &p->string_slot, &p->number_slot, p->token);
  json_tokeniser_integer_target(p->tokeniser, &p->integer_slot);
  return p;
}

void jsonParserDestroy(json_parser* p) {
  if (!p) return;
  struct json_ctx* ctx = p->ctx;
  if (p->token) ctx->free(ctx, p->token);
  p->token = nullptr;
  jsonParserFree(p->grammar, ctx->free, ctx);
  p->grammar = nullptr;
  if (p->result) {
    // The tree is released through the same context that built it.
    json_release release{ctx, p->result, 0};
    json_free(&release);
    p->result = nullptr;
  }
  // Freeing the tokeniser also clears string_slot, so the record holds no pointer to the freed
  // buffer before it is itself released.
  json_tokeniser_free(p->tokeniser);
  ctx->free(ctx, p);
}

int32_t jsonParse(json_parser* p, const char* text, int allow_bare_names) {
  if (!p || !text) return 22;
  if (p->result) {
    json_release release{p->ctx, p->result, 0};
    json_free(&release);
    p->result = nullptr;
  }
  p->error = 0;
  json_tokeniser* t = p->tokeniser;
  json_tokeniser_prepare(t, text);
  json_tokeniser_unquoted_membernames(t, allow_bare_names);
  jsonParserReset(p->grammar);
  // The loop ends only on an Illegal token or a grammar error. An EOF token is passed to the
  // grammar like any other token.
  for (;;) {
    int token = json_get_token(t);
    if (token == JSON_TOKEN_ILLEGAL) {
      // An Illegal token caused by a failed buffer growth becomes 12 here, unless the grammar has
      // already set its own error.
      if (t->alloc_failed && p->error == 0) p->error = 12;
      break;
    }
    jsonParser(p->grammar, token, p, json_token_value{p->token->start, p->token->length});
    if (p->error != 0) break;
  }
  // Token 0 with an empty value tells the grammar that the input is over, letting it complete the
  // tree or set an error.
  jsonParser(p->grammar, 0, p, json_token_value{nullptr, 0});
  // A parse that finished without error but produced no tree still counts as failure 1.
  if (p->error == 0 && !p->result) p->error = 1;
  return p->error;
}

_jsonvalue* parse_json_string(struct json_ctx* ctx, const char* text, int* row, int* col) {
  if (!ctx || !text) return nullptr;
  if (row) *row = 0;
  if (col) *col = 0;
  json_parser* p = jsonParserAllocate(ctx);
  if (!p) return nullptr;
  _jsonvalue* tree = nullptr;
  if (jsonParse(p, text, 1) == 0) {
    tree = p->result;
    // Detaching the tree before destroying the parser hands ownership to the caller.
    p->result = nullptr;
  } else {
    // On failure, the position reported is where the last token read starts, not necessarily where
    // the fault lies.
    if (row) *row = p->token->line;
    if (col) *col = p->token->column;
  }
  jsonParserDestroy(p);
  return tree;
}

_jsonvalue* parse_json_file(struct json_ctx* ctx, const char* path, int* row, int* col) {
  if (!ctx) return nullptr;
  if (row) *row = -1;
  if (col) *col = -1;
  if (!path) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  char* buffer = nullptr;
  long size = -1;
  // Only a regular file has an end to find (a directory reports a bogus one).
  struct stat info;
  bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // An empty file (size 0) or a failed seek leaves buffer null, so the function returns null with
  // row and col still -1.
  if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    // The file buffer comes from std::malloc, not from the context, and it is freed here before
    // returning.
    buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (buffer && std::fread(buffer, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      std::free(buffer);
      buffer = nullptr;
    }
  }
  std::fclose(f);
  if (!buffer) return nullptr;
  // The text must be NUL-terminated for the tokeniser. A 10-byte file gets an 11-byte buffer with
  // buffer[10] = 0. A NUL byte inside the file ends the text at that point.
  buffer[size] = 0;
  _jsonvalue* tree = parse_json_string(ctx, buffer, row, col);
  std::free(buffer);
  return tree;
}
