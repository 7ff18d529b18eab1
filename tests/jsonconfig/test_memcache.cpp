/*
 * Checks the mem_cache arena: creation arguments and the alignment mask, and first-fit placement
 * of zero-filled allocations across linked blocks. It also checks refusal of oversized requests,
 * and copying strings and pointer arrays into the arena. Blocks are walked from first through
 * next, with last being the newest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "jsonconfig/memcache.h"

namespace {

// Confirms that arena memory comes back cleared.
bool all_zero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

size_t block_count(const mem_cache* c) {
  size_t n = 0;
  for (const mem_cache_block* b = c->first; b != nullptr; b = b->next) ++n;
  return n;
}

TEST(MemCache, CreateArguments) {
  // Each case gives the first-block size, the later-block size, the alignment, whether creation
  // succeeds and the expected mask. Zero sizes and alignments of -1 or 3 fail, 0 and 1 give mask
  // 0, and 16 gives 15.
  const std::tuple<uint64_t, uint64_t, int32_t, bool, int32_t> cases[] = {
      {0, 512, 16, false, 0},   {1024, 0, 16, false, 0}, {1024, 512, -1, false, 0},
      {1024, 512, 3, false, 0}, {1024, 512, 1, true, 0}, {1024, 512, 0, true, 0},
      {1024, 512, 16, true, 15}, {1024, 512, 6, true, 5},
  };
  for (const auto& [first, next, align, ok, mask] : cases) {
    mem_cache* c = mem_cache_create(first, next, align);
    EXPECT_EQ(c != nullptr, ok) << first << " " << next << " " << align;
    if (c != nullptr) {
      EXPECT_EQ(c->align_mask, mask);
      EXPECT_EQ(c->first, nullptr);
      mem_cache_free(c);
    }
  }
  // Freeing a null cache is accepted.
  mem_cache_free(nullptr);
}

TEST(MemCache, BlocksFillFirstFitAndStrictly) {
  mem_cache* c = mem_cache_create(1024, 512, 16);
  auto* p = static_cast<char*>(mem_cache_alloc(c, 10));
  ASSERT_NE(p, nullptr);
  // A 10-byte request is rounded to 16, aligned and zeroed, which leaves 1008 bytes of the
  // 1024-byte first block.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_TRUE(all_zero(p, 16));
  EXPECT_EQ(c->first->remaining, 1024u - 16);
  std::memset(p, 0xff, 16);

  ASSERT_NE(mem_cache_alloc(c, 992), nullptr);  // 1008 used, 16 left
  EXPECT_EQ(c->first->remaining, 16u);
  EXPECT_EQ(block_count(c), 1u);
  // 16 left is not more than 16: a new block of 512 opens.
  void* q = mem_cache_alloc(c, 16);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(block_count(c), 2u);
  EXPECT_EQ(c->last->remaining, 512u - 16);

  // A request larger than the block setting opens a block of its own size,
  // and is served from it even though it fills it exactly.
  void* big = mem_cache_alloc(c, 2000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(block_count(c), 3u);
  EXPECT_EQ(c->last->remaining, 0u);
  EXPECT_TRUE(all_zero(big, 2000));

  // Small requests go back to the first block that still has room.
  auto* r = static_cast<char*>(mem_cache_alloc(c, 8));
  // The 8 bytes round to 16. The first block's 16 free bytes fail the strict rule, so r lands
  // right after q in the second block.
  EXPECT_EQ(r, static_cast<char*>(q) + 16);
  mem_cache_free(c);
}

TEST(MemCache, UnalignedArenaPacksBytes) {
  mem_cache* c = mem_cache_create(1024, 512, 0);
  auto* a = static_cast<char*>(mem_cache_alloc(c, 5));
  auto* b = static_cast<char*>(mem_cache_alloc(c, 5));
  // With alignment 0 nothing is rounded, so consecutive 5-byte requests sit side by side. A
  // zero-byte request and a null cache give null.
  EXPECT_EQ(b, a + 5);
  EXPECT_EQ(mem_cache_alloc(c, 0), nullptr);
  EXPECT_EQ(mem_cache_alloc(nullptr, 5), nullptr);
  mem_cache_free(c);
}

TEST(MemCache, OversizedRequestsAreRefused) {
  mem_cache* c = mem_cache_create(1024, 512, 16);
  EXPECT_EQ(mem_cache_alloc(c, uint64_t{1} << 31), nullptr);
  EXPECT_EQ(mem_cache_alloc(c, UINT64_MAX), nullptr);
  EXPECT_EQ(mem_cache_alloc(c, (uint64_t{1} << 31) - 1), nullptr);  // rounds up to 2 GiB
  // Refused requests open no block.
  EXPECT_EQ(c->first, nullptr);
  // A pointer count of INT32_MAX is refused as well, and the cache still serves small requests
  // afterwards.
  EXPECT_EQ(mem_cache_realloc_pointers(c, reinterpret_cast<void**>(c), 1, INT32_MAX), nullptr);
  EXPECT_NE(mem_cache_alloc(c, 1), nullptr);  // still usable
  mem_cache_free(c);

  // A huge block setting cannot be served: null, arena unchanged.
  mem_cache* h = mem_cache_create(UINT64_MAX, 512, 16);
  EXPECT_EQ(mem_cache_alloc(h, 16), nullptr);
  EXPECT_EQ(h->first, nullptr);
  mem_cache_free(h);
}

TEST(MemCache, StrdupAndPointerArrays) {
  mem_cache* c = mem_cache_create(64, 64, 0);
  char* s = mem_cache_strdup(c, "hello");
  EXPECT_STREQ(s, "hello");
  // Null copies to null, while an empty string gets its own copy.
  EXPECT_EQ(mem_cache_strdup(c, nullptr), nullptr);
  EXPECT_STREQ(mem_cache_strdup(c, ""), "");
  mem_cache_free(c);

  c = mem_cache_create(64, 64, 16);

  int x = 0, y = 0, z = 0;
  auto** arr = static_cast<void**>(mem_cache_alloc(c, 3 * sizeof(void*)));
  arr[0] = &x;
  arr[1] = &y;
  arr[2] = &z;
  // Growing from 3 to 5 copies into new storage with the extra slots null. The same count returns
  // the array itself, and shrinking keeps the leading pointers.
  void** grown = mem_cache_realloc_pointers(c, arr, 3, 5);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, arr);
  EXPECT_EQ(grown[0], &x);
  EXPECT_EQ(grown[2], &z);
  EXPECT_EQ(grown[3], nullptr);
  EXPECT_EQ(grown[4], nullptr);
  EXPECT_EQ(mem_cache_realloc_pointers(c, arr, 3, 3), arr);
  void** shrunk = mem_cache_realloc_pointers(c, grown, 5, 1);
  EXPECT_EQ(shrunk[0], &x);
  // A zero count on either side, or a null array, returns null.
  EXPECT_EQ(mem_cache_realloc_pointers(c, arr, 0, 3), nullptr);
  EXPECT_EQ(mem_cache_realloc_pointers(c, arr, 3, 0), nullptr);
  EXPECT_EQ(mem_cache_realloc_pointers(c, nullptr, 3, 4), nullptr);
  mem_cache_free(c);
}

}  // namespace
