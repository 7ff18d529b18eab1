// Glue between the generated LALR(1) parsers and the JSON memory context.
#pragma once

#include <cstddef>

#include "jsonconfig/jsonctx.h"

typedef void (*lemon_init_fn)(void* parser);
typedef void (*lemon_finalize_fn)(void* parser);

// Allocates `size` bytes for a generated parser through `alloc` (with ctx)
// and initialises it to an empty stack; null when the allocation fails or
// `alloc` is null.
void* LemonParserAlloc(json_malloc_fn alloc, struct json_ctx* ctx, size_t size,
                       lemon_init_fn init);

// Empties the parser's stack (running the destructors of its values) and
// releases it through `free_fn`; null is ignored.
void LemonParserFree(void* parser, lemon_finalize_fn finalize, json_free_fn free_fn,
                     struct json_ctx* ctx);
