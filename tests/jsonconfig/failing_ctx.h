// A json_ctx whose allocator fails on the N-th allocation (malloc, realloc
// or strdup), and which counts live blocks so that tests can see leaks.
#pragma once

#include <cstdlib>
#include <cstring>

#include "jsonconfig/jsonctx.h"

struct FailingCtx {
  struct json_ctx ctx {};
  long calls = 0;
  long fail_at = -1;  // 1-based; -1 never fails
  long live = 0;

  FailingCtx() {
    ctx.user_data = reinterpret_cast<uintptr_t>(this);
    ctx.malloc = [](struct json_ctx* c, size_t n) -> void* {
      auto* self = from(c);
      if (self->should_fail()) return nullptr;
      void* p = std::malloc(n);
      if (p != nullptr) ++self->live;
      return p;
    };
    ctx.free = [](struct json_ctx* c, void* p) {
      if (p != nullptr) --from(c)->live;
      std::free(p);
    };
    ctx.realloc = [](struct json_ctx* c, void* p, size_t n) -> void* {
      auto* self = from(c);
      if (self->should_fail()) return nullptr;
      void* q = std::realloc(p, n);
      if (q != nullptr && p == nullptr) ++self->live;
      return q;
    };
    ctx.strdup = [](struct json_ctx* c, const char* s) -> char* {
      auto* self = from(c);
      if (self->should_fail()) return nullptr;
      char* p = ::strdup(s);
      if (p != nullptr) ++self->live;
      return p;
    };
  }

  static FailingCtx* from(struct json_ctx* c) { return reinterpret_cast<FailingCtx*>(c->user_data); }
  bool should_fail() { return ++calls == fail_at; }
  struct json_ctx* get() { return &ctx; }
};
