// Array that grows by whole chunks of 4096 elements and never moves a stored
// element.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace veltrio {

template <typename T>
class ChunkArray {
 public:
  static constexpr int32_t ChunkSize = 4096;  // a power of two
  static constexpr int32_t DivShift = 12;     // log2(ChunkSize)

  // Stores a copy of node and returns its index.
  int32_t Add(const T& node) {
    if (Count == INT32_MAX) throw std::length_error("ChunkArray is full");
    if (Count == Capacity()) Values.push_back(NewChunk());
    Values[Count >> DivShift][Count & (ChunkSize - 1)] = node;
    return Count++;
  }

  // Makes the array hold exactly enough chunks for n elements, but never fewer
  // than the elements in use need.
  void Reserve(int32_t n) {
    const int64_t wanted = std::max<int64_t>({n, Count, 0});
    const size_t chunks = static_cast<size_t>((wanted + ChunkSize - 1) / ChunkSize);
    const size_t had = Values.size();
    Values.resize(chunks);
    for (size_t i = had; i < chunks; ++i) Values[i] = NewChunk();
  }

  T& operator[](int32_t i) { return Values[i >> DivShift][i & (ChunkSize - 1)]; }
  const T& operator[](int32_t i) const {
    return Values[i >> DivShift][i & (ChunkSize - 1)];
  }

  int64_t Capacity() const { return static_cast<int64_t>(Values.size()) * ChunkSize; }
  int32_t ChunkCount() const { return static_cast<int32_t>(Values.size()); }

  // Forgets the elements; the chunks stay allocated.
  void Clear() { Count = 0; }

  std::vector<std::unique_ptr<T[]>> Values;
  int32_t Count = 0;

 private:
  static std::unique_ptr<T[]> NewChunk() {
    return std::make_unique_for_overwrite<T[]>(ChunkSize);
  }
};

}  // namespace veltrio
