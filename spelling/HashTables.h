// Small open-addressing tables used by the spelling index: an int32-keyed map
// with dense value storage, an insertion-ordered set of texts and a set of
// pointers. None of them removes single entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

inline uint32_t HashBytes(std::string_view s) {
  uint32_t h = 2166136261U;
  for (unsigned char b : s) h = (h ^ b) * 16777619U;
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

// Map from int32 key to V. Values live in a dense vector in insertion order;
// the slot array holds (key, index + 1), 0 marking a free slot.
template <typename V>
class IntHashMap {
 public:
  size_t Size() const { return keys_.size(); }
  bool Empty() const { return keys_.empty(); }

  void Reserve(size_t n) {
    if (n > keys_.capacity()) {
      keys_.reserve(n);
      values_.reserve(n);
    }
    if (SlotsFor(n) > slots_.size()) Rehash(SlotsFor(n));
  }

  V* Find(int32_t key) {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixInt(static_cast<uint32_t>(key)) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.index == 0) return nullptr;
      if (s.key == key) return &values_[s.index - 1];
    }
  }
  const V* Find(int32_t key) const { return const_cast<IntHashMap*>(this)->Find(key); }

  // The value under key, default-constructed when the key is new.
  V& operator[](int32_t key) {
    if ((keys_.size() + 1) * 4 > slots_.size() * 3)
      Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixInt(static_cast<uint32_t>(key)) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.index == 0) {
        keys_.push_back(key);
        values_.emplace_back();
        s.key = key;
        s.index = static_cast<uint32_t>(keys_.size());
        return values_.back();
      }
      if (s.key == key) return values_[s.index - 1];
    }
  }

  // Removes every entry; the slot array keeps its size.
  void Clear() {
    keys_.clear();
    values_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  // f(key, value) for every entry in insertion order.
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < keys_.size(); ++i) f(keys_[i], values_[i]);
  }

 private:
  struct Slot {
    int32_t key = 0;
    uint32_t index = 0;
  };

  void Rehash(size_t slots) {
    std::vector<Slot> fresh(slots);
    const size_t mask = slots - 1;
    for (size_t n = 0; n < keys_.size(); ++n) {
      size_t i = MixInt(static_cast<uint32_t>(keys_[n])) & mask;
      while (fresh[i].index != 0) i = (i + 1) & mask;
      fresh[i].key = keys_[n];
      fresh[i].index = static_cast<uint32_t>(n + 1);
    }
    slots_.swap(fresh);
  }

  std::vector<Slot> slots_;
  std::vector<int32_t> keys_;
  std::vector<V> values_;
};

// Set of texts that remembers insertion order; item i stays at index i.
class TextSet {
 public:
  size_t Size() const { return items_.size(); }
  const std::string& operator[](size_t i) const { return items_[i]; }

  void Clear() {
    items_.clear();
    hashes_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }

  bool Contains(std::string_view s) const {
    if (slots_.empty()) return false;
    const uint32_t h = HashBytes(s);
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixInt(h) & mask;; i = (i + 1) & mask) {
      const uint32_t idx = slots_[i];
      if (idx == 0) return false;
      if (hashes_[idx - 1] == h && items_[idx - 1] == s) return true;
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

  std::vector<std::string> items_;
  std::vector<uint32_t> hashes_;
  std::vector<uint32_t> slots_;
};

// Set of non-null pointers.
class PointerSet {
 public:
  // Adds p unless present; true when it was added.
  bool Insert(const void* p) {
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == nullptr) {
        slots_[i] = p;
        ++size_;
        return true;
      }
      if (slots_[i] == p) return false;
    }
  }

 private:
  static size_t Hash(const void* p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ULL) >> 32);
  }

  void Grow() {
    const size_t slots = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<const void*> fresh(slots, nullptr);
    const size_t mask = slots - 1;
    for (const void* p : slots_) {
      if (p == nullptr) continue;
      size_t i = Hash(p) & mask;
      while (fresh[i] != nullptr) i = (i + 1) & mask;
      fresh[i] = p;
    }
    slots_.swap(fresh);
  }

  std::vector<const void*> slots_;
  size_t size_ = 0;
};

}  // namespace veltrio::detail
