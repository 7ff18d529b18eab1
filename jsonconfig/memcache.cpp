/*
 * Serves zeroed allocations from a chain of standard-library blocks. mem_cache_alloc rounds each
 * request with the alignment mask, takes it from the first block with more room than that, and
 * otherwise appends a block sized from the first or the next block size. No allocation is released
 * on its own; strdup and realloc_pointers build on alloc, and mem_cache_free releases every block
 * and the cache together.
 */
#include "jsonconfig/memcache.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMaxRequest = uint64_t{1} << 31;  // 2 GiB
// The header rounded up to a multiple of 16, e.g. 24 bytes becomes 32, so each block's data starts
// at a 16-byte multiple from the block's start.
constexpr size_t kHeaderSize = (sizeof(mem_cache_block) + 15) & ~size_t{15};

// The caller has checked that size fits in remaining; zeroing here is what makes every allocation
// from the arena zeroed.
void* take(mem_cache_block* block, uint64_t size) {
  char* p = block->free_ptr;
  std::memset(p, 0, size);
  block->free_ptr += size;
  block->remaining -= size;
  return p;
}

}  // namespace

mem_cache* mem_cache_create(uint64_t first_block_size, uint64_t next_block_size,
                            int32_t alignment) {
  if (first_block_size == 0 || next_block_size == 0 || alignment < 0) return nullptr;
  if (alignment > 1 && (alignment & 1) != 0) return nullptr;
  auto* cache = static_cast<mem_cache*>(std::calloc(1, sizeof(mem_cache)));
  if (cache == nullptr) return nullptr;
  cache->first_block_size = first_block_size;
  cache->next_block_size = next_block_size;
  // Alignment 0 or 1 means no rounding; alignment 8 gives mask 7.
  cache->align_mask = alignment >= 2 ? alignment - 1 : 0;
  return cache;
}

void* mem_cache_alloc(mem_cache* cache, uint64_t size) {
  if (cache == nullptr || size == 0 || size >= kMaxRequest) return nullptr;
  const uint64_t mask = static_cast<uint64_t>(cache->align_mask);
  // With mask 7 a 13-byte request becomes (13 + 7) & ~7 = 16.
  const uint64_t rounded = (size + mask) & ~mask;
  if (rounded == 0 || rounded >= kMaxRequest) return nullptr;

  for (mem_cache_block* b = cache->first; b != nullptr; b = b->next) {
    // Existing blocks need strictly more room than the request, so a block with exactly that much
    // left is passed over and a new block is opened.
    if (b->remaining > rounded) return take(b, rounded);
  }

  // The first block uses first_block_size and later ones next_block_size, raised to the request
  // when smaller and then to a multiple of 16; the check keeps header plus padded data within
  // size_t.
  uint64_t data = cache->first == nullptr ? cache->first_block_size : cache->next_block_size;
  if (data < rounded) data = rounded;
  if (data > SIZE_MAX - kHeaderSize - 15) return nullptr;
  data = (data + 15) & ~uint64_t{15};
  auto* block = static_cast<mem_cache_block*>(std::malloc(kHeaderSize + data));
  if (block == nullptr) return nullptr;
  block->next = nullptr;
  block->remaining = data;
  block->free_ptr = reinterpret_cast<char*>(block) + kHeaderSize;
  if (cache->last != nullptr) {
    cache->last->next = block;
  } else {
    cache->first = block;
  }
  cache->last = block;
  // A fresh block always serves the request that opened it, even when the
  // request fills it exactly.
  return take(block, rounded);
}

char* mem_cache_strdup(mem_cache* cache, const char* text) {
  if (cache == nullptr || text == nullptr) return nullptr;
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(mem_cache_alloc(cache, length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

void** mem_cache_realloc_pointers(mem_cache* cache, void** array, int32_t old_count,
                                  int32_t new_count) {
  if (cache == nullptr || array == nullptr || old_count <= 0 || new_count <= 0) return nullptr;
  if (old_count == new_count) return array;
  // The old array stays in the arena, since nothing there is freed alone; slots past old_count are
  // zero from mem_cache_alloc.
  const uint64_t bytes = static_cast<uint64_t>(new_count) * sizeof(void*);
  auto** fresh = static_cast<void**>(mem_cache_alloc(cache, bytes));
  if (fresh == nullptr) return nullptr;
  const int32_t keep = old_count < new_count ? old_count : new_count;
  std::memcpy(fresh, array, static_cast<size_t>(keep) * sizeof(void*));
  return fresh;
}

// Releases every block in chain order, which invalidates all memory the cache handed out.
void mem_cache_free(mem_cache* cache) {
  if (cache == nullptr) return;
  mem_cache_block* b = cache->first;
  while (b != nullptr) {
    mem_cache_block* next = b->next;
    std::free(b);
    b = next;
  }
  std::free(cache);
}
