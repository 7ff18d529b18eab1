/*
 * Creates and destroys a generated parser through the context's allocator: the initialiser runs
 * only once the allocation succeeded, and freeing runs the finaliser before releasing the memory,
 * skipping any null step.
 */
#include "jsonconfig/jsonparsehelper.h"

void* LemonParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx, size_t size,
                       lemon_init_fn init) {
  if (!alloc) return nullptr;
  void* parser = alloc(ctx, size);
  if (parser && init) init(parser);
  return parser;
}

void LemonParserFree(void* parser, lemon_finalize_fn finalize, json_free_fn free_fn,
                     struct json_ctx* ctx) {
  if (!parser) return;
  if (finalize) finalize(parser);
  if (free_fn) free_fn(ctx, parser);
}
