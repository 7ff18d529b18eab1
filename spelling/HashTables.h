// Hashing helpers and insertion-ordered sets of texts for the spelling index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrio::detail {

inline uint32_t MixInt(uint32_t k) {
  k ^= k >> 16;
  k *= 0x7feb352dU;
  k ^= k >> 15;
  k *= 0x846ca68bU;
  k ^= k >> 16;
  return k;
}

// Spreads an int32 key over 32 bits by an odd multiplier (a bijection); its
// high bits pick a key's home slot, so sorting keys by Spread orders them by
// home slot in any table.
constexpr uint32_t kSpreadFactor = 0x9E3779B1U;
constexpr uint32_t kUnspreadFactor = 0x0E8B2F51U;  // inverse of kSpreadFactor mod 2^32
inline uint32_t Spread(int32_t key) { return static_cast<uint32_t>(key) * kSpreadFactor; }
inline int32_t Unspread(uint32_t spread) { return static_cast<int32_t>(spread * kUnspreadFactor); }
static_assert(kSpreadFactor * kUnspreadFactor == 1U);

inline uint32_t HashBytes(std::string_view s) {
  const size_t h = std::hash<std::string_view>{}(s);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// 32-bit FNV-1a over the bytes of s, each byte read as signed and
// sign-extended (0xE9 is mixed in as 0xFFFFFFE9), continuing from h.
inline uint32_t SignedFnv(std::string_view s, uint32_t h = 2166136261U) {
  for (char c : s)
    h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)))) * 16777619U;
  return h;
}

// Hash of std::string keys that also accepts std::string_view probes.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Number of slots (a power of two) that holds n entries at a load of at most 3/4.
inline size_t SlotsFor(size_t n) {
  size_t slots = 16;
  while (slots * 3 < n * 4) slots <<= 1;
  return slots;
}

// Set of texts that remembers insertion order; item i stays at index i.
// Item is std::string (the set owns copies) or std::string_view (the texts
// must outlive the set).
template <typename Item>
class BasicTextSet {
 public:
  size_t Size() const { return items_.size(); }
  const Item& operator[](size_t i) const { return items_[i]; }

  // Empties the set; a large slot array is dropped rather than wiped.
  void Clear() {
    items_.clear();
    hashes_.clear();
    if (slots_.size() > 1024) {
      std::vector<uint32_t>().swap(slots_);
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
  }

  // Adds s unless present; true when it was added.
  bool Insert(std::string_view s) {
    if ((items_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const uint32_t h = HashBytes(s);
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixInt(h) & mask;; i = (i + 1) & mask) {
      uint32_t& idx = slots_[i];
      if (idx == 0) {
        items_.emplace_back(s);
        hashes_.push_back(h);
        idx = static_cast<uint32_t>(items_.size());
        return true;
      }
      if (hashes_[idx - 1] == h && items_[idx - 1] == s) return false;
    }
  }

 private:
  void Grow() {
    const size_t slots = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<uint32_t> fresh(slots, 0);
    const size_t mask = slots - 1;
    for (size_t n = 0; n < items_.size(); ++n) {
      size_t i = MixInt(hashes_[n]) & mask;
      while (fresh[i] != 0) i = (i + 1) & mask;
      fresh[i] = static_cast<uint32_t>(n + 1);
    }
    slots_.swap(fresh);
  }

  std::vector<Item> items_;
  std::vector<uint32_t> hashes_;
  std::vector<uint32_t> slots_;
};

using TextSet = BasicTextSet<std::string>;
using TextViewSet = BasicTextSet<std::string_view>;

// Insertion-ordered set of short texts, each kept with its SignedFnv value,
// all stored in one byte buffer.
class FnvTextSet {
 public:
  size_t Size() const { return items_.size(); }
  // Valid until the next Insert.
  std::string_view operator[](size_t i) const {
    return std::string_view(bytes_).substr(items_[i].offset, items_[i].length);
  }
  uint32_t Fnv(size_t i) const { return items_[i].fnv; }

  void Clear() {
    bytes_.clear();
    items_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }

  // Adds s, whose SignedFnv value is fnv, unless present; true when added.
  bool Insert(std::string_view s, uint32_t fnv) {
    if ((items_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixInt(fnv) & mask;; i = (i + 1) & mask) {
      uint32_t& idx = slots_[i];
      if (idx == 0) {
        items_.push_back(
            Item{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(s.size()), fnv});
        bytes_.append(s);
        idx = static_cast<uint32_t>(items_.size());
        return true;
      }
      const Item& item = items_[idx - 1];
      if (item.fnv == fnv && item.length == s.size() &&
          std::string_view(bytes_).substr(item.offset, item.length) == s)
        return false;
    }
  }

 private:
  struct Item {
    uint32_t offset;
    uint32_t length;
    uint32_t fnv;
  };

  void Grow() {
    const size_t slots = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<uint32_t> fresh(slots, 0);
    const size_t mask = slots - 1;
    for (size_t n = 0; n < items_.size(); ++n) {
      size_t i = MixInt(items_[n].fnv) & mask;
      while (fresh[i] != 0) i = (i + 1) & mask;
      fresh[i] = static_cast<uint32_t>(n + 1);
    }
    slots_.swap(fresh);
  }

  std::string bytes_;
  std::vector<Item> items_;
  std::vector<uint32_t> slots_;
};

}  // namespace veltrio::detail
