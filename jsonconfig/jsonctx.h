// Memory context of the JSON library: every allocation and release of a tree
// goes through one of these, with the context as first argument.
#pragma once

#include <cstddef>
#include <cstdint>

struct json_ctx;

typedef void* (*json_malloc_fn)(struct json_ctx* ctx, size_t size);
typedef void (*json_free_fn)(struct json_ctx* ctx, void* block);
typedef void* (*json_realloc_fn)(struct json_ctx* ctx, void* block, size_t size);
typedef char* (*json_strdup_fn)(struct json_ctx* ctx, const char* text);

struct json_ctx {
  uintptr_t user_data;  // the owner's; never read by the library
  json_malloc_fn malloc;
  json_free_fn free;
  json_realloc_fn realloc;
  json_strdup_fn strdup;
};

// The type and the process-wide instance share the name, so the type is
// written `struct json_ctx` (or `json_ctx_t`) wherever the instance is visible.
typedef struct json_ctx json_ctx_t;

extern struct json_ctx json_ctx;
extern struct json_ctx* jsonctx;

// Defaults: ignore the context and call the standard library.
void* jsonmem_malloc(struct json_ctx* ctx, size_t size);
void jsonmem_free(struct json_ctx* ctx, void* block);
void* jsonmem_realloc(struct json_ctx* ctx, void* block, size_t size);
char* jsonmem_strdup(struct json_ctx* ctx, const char* text);

// Fills the four function members with the defaults.
void json_ctx_functions(struct json_ctx* ctx);
