// Helpers shared by the parser, number and walker tests: a memory context
// that counts live blocks and can refuse the n-th allocation, and a compact
// rendering of a value tree.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"

namespace veltrio_test {

// Context whose allocation number `fail_at` (0-based, counting malloc,
// realloc and strdup) is refused; -1 refuses none.
struct CountingCtx {
  struct json_ctx ctx {};
  long allocations = 0;  // attempts so far
  long live = 0;         // blocks handed out and not yet released
  long fail_at = -1;

  CountingCtx() {
    ctx.user_data = reinterpret_cast<uintptr_t>(this);
    ctx.malloc = &CountingCtx::do_malloc;
    ctx.free = &CountingCtx::do_free;
    ctx.realloc = &CountingCtx::do_realloc;
    ctx.strdup = &CountingCtx::do_strdup;
  }
  struct json_ctx* get() { return &ctx; }

 private:
  static CountingCtx* self(struct json_ctx* c) { return reinterpret_cast<CountingCtx*>(c->user_data); }
  bool refuse() { return allocations++ == fail_at; }

  static void* do_malloc(struct json_ctx* c, size_t n) {
    CountingCtx* s = self(c);
    if (s->refuse()) return nullptr;
    void* p = std::malloc(n ? n : 1);
    if (p) ++s->live;
    return p;
  }
  static void do_free(struct json_ctx* c, void* p) {
    if (!p) return;
    --self(c)->live;
    std::free(p);
  }
  static void* do_realloc(struct json_ctx* c, void* p, size_t n) {
    CountingCtx* s = self(c);
    if (s->refuse()) return nullptr;
    void* q = std::realloc(p, n ? n : 1);
    if (q && !p) ++s->live;
    return q;
  }
  static char* do_strdup(struct json_ctx* c, const char* text) {
    CountingCtx* s = self(c);
    if (s->refuse()) return nullptr;
    char* p = ::strdup(text);
    if (p) ++s->live;
    return p;
  }
};

inline struct json_ctx* default_ctx() {
  static struct json_ctx ctx {};
  if (!ctx.malloc) json_ctx_functions(&ctx);
  return &ctx;
}

inline void render_text(std::string& out, const char* text) {
  out += '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", *p);
      out += buf;
    } else {
      out += static_cast<char>(*p);
    }
  }
  out += '"';
}

// Compact rendering: doubles always show a '.', an exponent or inf/nan.
inline void render(std::string& out, const _jsonvalue* v) {
  if (!v) {
    out += "<none>";
    return;
  }
  char buf[64];
  switch (v->type) {
    case JSON_NULL: out += "null"; break;
    case JSON_TRUE: out += "true"; break;
    case JSON_FALSE: out += "false"; break;
    case JSON_INTEGER:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v->value.integer));
      out += buf;
      break;
    case JSON_DOUBLE:
      std::snprintf(buf, sizeof buf, "%.17g", v->value.dbl);
      out += buf;
      if (!std::strpbrk(buf, ".eni")) out += ".0";
      break;
    case JSON_STRING: render_text(out, v->value.string ? v->value.string->text : nullptr); break;
    case JSON_ARRAY: {
      out += '[';
      for (uint64_t i = 0; i < v->value.set->count; ++i) {
        if (i) out += ',';
        render(out, static_cast<_jsonvalue**>(v->value.set->items)[i]);
      }
      out += ']';
      break;
    }
    case JSON_OBJECT: {
      out += '{';
      for (uint64_t i = 0; i < v->value.set->count; ++i) {
        if (i) out += ',';
        const json_member& m = static_cast<json_member*>(v->value.set->items)[i];
        render_text(out, m.name ? m.name->text : nullptr);
        out += ':';
        render(out, m.value);
      }
      out += '}';
      break;
    }
    default: out += "<type?>"; break;
  }
}

inline std::string render(const _jsonvalue* v) {
  std::string out;
  render(out, v);
  return out;
}

struct ParseOutcome {
  bool ok = false;
  std::string tree;  // rendering of the tree when ok
  int row = -7;
  int col = -7;
};

// Parses with the default context and releases the tree.
inline ParseOutcome parse(const std::string& text) {
  ParseOutcome o;
  struct json_ctx* ctx = default_ctx();
  _jsonvalue* v = parse_json_string(ctx, text.c_str(), &o.row, &o.col);
  o.ok = v != nullptr;
  if (v) o.tree = render(v);
  json_free_value(ctx, v);
  return o;
}

// Result code of one parse through jsonParse, with the tree released.
inline int parse_code(struct json_ctx* ctx, const std::string& text) {
  json_parser* p = jsonParserAllocate(ctx);
  if (!p) return -1;
  int code = jsonParse(p, text.c_str(), 1);
  jsonParserDestroy(p);
  return code;
}

}  // namespace veltrio_test
