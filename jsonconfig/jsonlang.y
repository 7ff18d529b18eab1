// Document grammar of the relaxed JSON dialect. Terminals are the token
// codes of the tokeniser; the actions build the value tree through the
// parser's memory context.

%include {
#include <cstdint>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonparsehelper.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/jsontokeniser.h"

namespace {

// Keeps the first error of a parse.
inline void fail(json_parser* owner, int32_t code) {
  if (owner->error == 0) owner->error = code;
}

inline void release_text(struct json_ctx* ctx, char* text) {
  if (text) ctx->free(ctx, text);
}

inline void release_member(struct json_ctx* ctx, json_member& member) {
  json_string_free(ctx, member.name);
  json_free_value(ctx, member.value);
  member.name = nullptr;
  member.value = nullptr;
}

inline char* copy_text(json_parser* owner, const char* text) {
  char* copy = text ? owner->ctx->strdup(owner->ctx, text) : nullptr;
  if (!copy) fail(owner, 12);
  return copy;
}

// A name record that takes over an owned text.
inline jsonstring* adopt_name(json_parser* owner, char* text) {
  auto* s = static_cast<jsonstring*>(owner->ctx->malloc(owner->ctx, sizeof(jsonstring)));
  if (!s) {
    fail(owner, 12);
    return nullptr;
  }
  s->not_owned = 0;
  s->text = text;
  return s;
}

// A member record over a name and a value, both taken over: the name gets
// its jsonstring record. Empty (both null) when either is missing or the
// record cannot be made; whatever was not taken over is released.
inline json_member make_member(json_parser* owner, char* n, _jsonvalue* v) {
  json_member m{nullptr, nullptr};
  if (n && v) {
    m.name = adopt_name(owner, n);
    if (m.name) {
      m.value = v;
      n = nullptr;
      v = nullptr;
    }
  }
  json_free_value(owner->ctx, v);
  release_text(owner->ctx, n);
  return m;
}

inline _jsonvalue* checked(json_parser* owner, _jsonvalue* value) {
  if (!value) fail(owner, 12);
  return value;
}

// The value of a scalar token. The text of a string is read from the string
// slot when the next token arrives, before the buffer is used again.
inline _jsonvalue* scalar(json_parser* owner, int token) {
  struct json_ctx* ctx = owner->ctx;
  switch (token) {
    case JSON_TOKEN_STRING: {
      const char* s = owner->string_slot;
      return s ? checked(owner, json_new_string(ctx, s, 0)) : nullptr;
    }
    case JSON_TOKEN_NULL: return checked(owner, json_new_number(ctx, JSON_NULL, 0));
    case JSON_TOKEN_TRUE: return checked(owner, json_new_number(ctx, JSON_TRUE, 1));
    case JSON_TOKEN_FALSE: return checked(owner, json_new_number(ctx, JSON_FALSE, 0));
    case JSON_TOKEN_INTEGER:
      return checked(owner, json_new_number(ctx, JSON_INTEGER, owner->integer_slot));
    default: return checked(owner, json_new_double(ctx, owner->number_slot));
  }
}

// Actions of the list rules: the first member or element makes the
// container, the next ones are appended to it.
inline _jsonvalue* first_member(json_parser* owner, char* n, _jsonvalue* v) {
  _jsonvalue* a;
  struct json_ctx* ctx = owner->ctx;
  json_member m = make_member(owner, n, v);
  a = nullptr;
  if (m.name) {
    a = json_new_object(ctx, 0);
    if (!a) {
      fail(owner, 12);
      release_member(ctx, m);
    } else if (!json_object_add(ctx, a, m.name, m.value)) {
      fail(owner, 1);
      release_member(ctx, m);
      json_free_value(ctx, a);
      a = nullptr;
    }
  }
  return a;
}

inline _jsonvalue* next_member(json_parser* owner, _jsonvalue* b, char* n, _jsonvalue* v) {
  _jsonvalue* a;
  struct json_ctx* ctx = owner->ctx;
  json_member m = make_member(owner, n, v);
  a = b;
  if (!a || !m.name) {
    release_member(ctx, m);
    json_free_value(ctx, a);
    a = nullptr;
  } else if (!json_object_add(ctx, a, m.name, m.value)) {
    fail(owner, 1);
    release_member(ctx, m);
    json_free_value(ctx, a);
    a = nullptr;
  }
  return a;
}

inline _jsonvalue* first_element(json_parser* owner, _jsonvalue* v) {
  _jsonvalue* a;
  struct json_ctx* ctx = owner->ctx;
  a = nullptr;
  if (v) {
    a = json_new_array(ctx, 0);
    if (!a) {
      fail(owner, 1);
      json_free_value(ctx, v);
    } else if (!json_array_add(ctx, a, v)) {
      fail(owner, 12);
      json_free_value(ctx, v);
      json_free_value(ctx, a);
      a = nullptr;
    }
  }
  return a;
}

inline _jsonvalue* next_element(json_parser* owner, _jsonvalue* b, _jsonvalue* v) {
  _jsonvalue* a;
  struct json_ctx* ctx = owner->ctx;
  a = b;
  if (!a || !v) {
    json_free_value(ctx, v);
    json_free_value(ctx, a);
    a = nullptr;
  } else if (!json_array_add(ctx, a, v)) {
    fail(owner, 1);
    json_free_value(ctx, v);
    json_free_value(ctx, a);
    a = nullptr;
  }
  return a;
}

}  // namespace
}

%name jsonGrammar
%token_prefix JSON_TK_
%token_type {json_token_value}
%extra_argument {json_parser* owner}
%stack_size 100
%start_symbol json

%token END LBRACE RBRACE COMMA COLON LBRACKET RBRACKET NULL TRUE FALSE INTEGER REAL STRING NAME.

%syntax_error { fail(owner, 1); (void)yymajor; (void)yyminor; }
%stack_overflow { fail(owner, 1); }

%type root {_jsonvalue*}
%type object {_jsonvalue*}
%type members {_jsonvalue*}
%type memberlist {_jsonvalue*}
%type array {_jsonvalue*}
%type elements {_jsonvalue*}
%type elementlist {_jsonvalue*}
%type value {_jsonvalue*}
%destructor root { json_free_value(owner->ctx, $$); }
%destructor object { json_free_value(owner->ctx, $$); }
%destructor members { json_free_value(owner->ctx, $$); }
%destructor memberlist { json_free_value(owner->ctx, $$); }
%destructor array { json_free_value(owner->ctx, $$); }
%destructor elements { json_free_value(owner->ctx, $$); }
%destructor elementlist { json_free_value(owner->ctx, $$); }
%destructor value { json_free_value(owner->ctx, $$); }

// A name is a copy of its own.
%type name {char*}
%destructor name { release_text(owner->ctx, $$); }

json ::= root(r) END. {
  json_free_value(owner->ctx, owner->result);
  owner->result = r;
}

root(a) ::= object(b). { a = b; }
root(a) ::= array(b). { a = b; }

object(a) ::= LBRACE members(b) RBRACE. { a = b; }

members(a) ::= . {
  a = json_new_object(owner->ctx, 0);
  if (!a) fail(owner, 1);
}
members(a) ::= memberlist(b). { a = b; }

// Members and elements are built and added in one reduction, a scalar
// value first. The container forms share the same actions.
memberlist(a) ::= name(n) COLON value(v). { a = first_member(owner, n, v); }
memberlist(a) ::= name(n) COLON STRING. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_STRING));
}
memberlist(a) ::= name(n) COLON NULL. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_NULL));
}
memberlist(a) ::= name(n) COLON TRUE. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_TRUE));
}
memberlist(a) ::= name(n) COLON FALSE. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_FALSE));
}
memberlist(a) ::= name(n) COLON INTEGER. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_INTEGER));
}
memberlist(a) ::= name(n) COLON REAL. {
  a = first_member(owner, n, scalar(owner, JSON_TOKEN_REAL));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON value(v). { a = next_member(owner, b, n, v); }
memberlist(a) ::= memberlist(b) COMMA name(n) COLON STRING. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_STRING));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON NULL. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_NULL));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON TRUE. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_TRUE));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON FALSE. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_FALSE));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON INTEGER. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_INTEGER));
}
memberlist(a) ::= memberlist(b) COMMA name(n) COLON REAL. {
  a = next_member(owner, b, n, scalar(owner, JSON_TOKEN_REAL));
}

array(a) ::= LBRACKET elements(b) RBRACKET. { a = b; }

elements(a) ::= . {
  a = json_new_array(owner->ctx, 0);
  if (!a) fail(owner, 1);
}
elements(a) ::= elementlist(b). { a = b; }

elementlist(a) ::= value(v). { a = first_element(owner, v); }
elementlist(a) ::= STRING. { a = first_element(owner, scalar(owner, JSON_TOKEN_STRING)); }
elementlist(a) ::= NULL. { a = first_element(owner, scalar(owner, JSON_TOKEN_NULL)); }
elementlist(a) ::= TRUE. { a = first_element(owner, scalar(owner, JSON_TOKEN_TRUE)); }
elementlist(a) ::= FALSE. { a = first_element(owner, scalar(owner, JSON_TOKEN_FALSE)); }
elementlist(a) ::= INTEGER. { a = first_element(owner, scalar(owner, JSON_TOKEN_INTEGER)); }
elementlist(a) ::= REAL. { a = first_element(owner, scalar(owner, JSON_TOKEN_REAL)); }
elementlist(a) ::= elementlist(b) COMMA value(v). { a = next_element(owner, b, v); }
elementlist(a) ::= elementlist(b) COMMA STRING. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_STRING));
}
elementlist(a) ::= elementlist(b) COMMA NULL. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_NULL));
}
elementlist(a) ::= elementlist(b) COMMA TRUE. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_TRUE));
}
elementlist(a) ::= elementlist(b) COMMA FALSE. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_FALSE));
}
elementlist(a) ::= elementlist(b) COMMA INTEGER. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_INTEGER));
}
elementlist(a) ::= elementlist(b) COMMA REAL. {
  a = next_element(owner, b, scalar(owner, JSON_TOKEN_REAL));
}

value(a) ::= object(b). { a = b; }
value(a) ::= array(b). { a = b; }

name(a) ::= NAME. { a = copy_text(owner, owner->string_slot); }
name(a) ::= STRING. { a = copy_text(owner, owner->string_slot); }

%code {
static_assert(JSON_TK_END == JSON_TOKEN_EOF && JSON_TK_LBRACE == JSON_TOKEN_LBRACE &&
              JSON_TK_RBRACE == JSON_TOKEN_RBRACE && JSON_TK_COMMA == JSON_TOKEN_COMMA &&
              JSON_TK_COLON == JSON_TOKEN_COLON && JSON_TK_LBRACKET == JSON_TOKEN_LBRACKET &&
              JSON_TK_RBRACKET == JSON_TOKEN_RBRACKET && JSON_TK_NULL == JSON_TOKEN_NULL &&
              JSON_TK_TRUE == JSON_TOKEN_TRUE && JSON_TK_FALSE == JSON_TOKEN_FALSE &&
              JSON_TK_INTEGER == JSON_TOKEN_INTEGER && JSON_TK_REAL == JSON_TOKEN_REAL &&
              JSON_TK_STRING == JSON_TOKEN_STRING && JSON_TK_NAME == JSON_TOKEN_NAME,
              "token codes and grammar terminals disagree");

void* jsonParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx) {
  return LemonParserAlloc(alloc, ctx, sizeof(yyParser), jsonGrammarInit);
}

void jsonParserFree(void* parser, json_free_fn free_fn, struct json_ctx* ctx) {
  LemonParserFree(parser, jsonGrammarFinalize, free_fn, ctx);
}

void jsonParserPrepare(void* parser) { jsonParserReset(parser); }

void jsonParserReset(void* parser) {
  if (!parser) return;
  jsonGrammarFinalize(parser);
  jsonGrammarInit(parser);
}

void jsonParser(void* parser, int token, json_parser* owner, json_token_value value) {
  jsonGrammar(parser, token, value, owner);
}

void jsonParserSetTrace(FILE* stream, const char* prompt) {
  (void)stream;
  (void)prompt;
}

int jsonParserPrintCoverage(FILE* stream) {
  (void)stream;
  return 0;
}
}
