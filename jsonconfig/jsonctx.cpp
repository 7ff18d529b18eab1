/*
 * Default allocator functions that ignore the context and forward to the C library, a setter that
 * installs them into a context, and the process-wide default context, which already holds these
 * four defaults when no caller sets them.
 */
#include "jsonconfig/jsonctx.h"

#include <cstdlib>
#include <cstring>

void* jsonmem_malloc(struct json_ctx*, size_t size) { return std::malloc(size); }

void jsonmem_free(struct json_ctx*, void* block) { std::free(block); }

void* jsonmem_realloc(struct json_ctx*, void* block, size_t size) {
  return std::realloc(block, size);
}

char* jsonmem_strdup(struct json_ctx*, const char* text) {
  // A null text gives null instead of reaching strdup, so callers may duplicate optional strings
  // without checking first.
  if (text == nullptr) return nullptr;
  return ::strdup(text);
}

void json_ctx_functions(struct json_ctx* ctx) {
  if (ctx == nullptr) return;
  ctx->malloc = jsonmem_malloc;
  ctx->free = jsonmem_free;
  ctx->realloc = jsonmem_realloc;
  ctx->strdup = jsonmem_strdup;
}

// Starts out with the defaults so that a caller that never fills it is safe.
struct json_ctx json_ctx = {0, jsonmem_malloc, jsonmem_free, jsonmem_realloc, jsonmem_strdup};
// Callers that take a context pointer can pass this to use the process-wide instance.
struct json_ctx* jsonctx = &json_ctx;
