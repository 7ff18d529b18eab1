// Block arena: zeroed allocations carved from a chain of blocks, released
// only as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

// One standard-library allocation: this header, padded to 16 bytes, then the
// data area.
struct mem_cache_block {
  mem_cache_block* next;
  uint64_t remaining;
  char* free_ptr;
};

struct mem_cache {
  uint64_t next_block_size;
  uint64_t first_block_size;
  int32_t align_mask;
  mem_cache_block* first;
  mem_cache_block* last;
};

// Null when either size is 0, the alignment is negative, or odd and above 1.
mem_cache* mem_cache_create(uint64_t first_block_size, uint64_t next_block_size, int32_t alignment);
// Zeroed memory of the size rounded up with the mask; null for size 0,
// requests of 2 GiB or more, or when no block can be had.
void* mem_cache_alloc(mem_cache* cache, uint64_t size);
char* mem_cache_strdup(mem_cache* cache, const char* text);
// New zeroed array of new_count pointers holding the first min(old, new) of
// the old ones; the array itself when the counts are equal.
void** mem_cache_realloc_pointers(mem_cache* cache, void** array, int32_t old_count,
                                  int32_t new_count);
void mem_cache_free(mem_cache* cache);
