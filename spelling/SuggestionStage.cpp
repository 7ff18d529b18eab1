#include "spelling/SuggestionStage.h"

#include <algorithm>
#include <stdexcept>

namespace veltrio {

DeleteTable::DeleteTable(const CountTable* dictionary) : dictionary_(dictionary) {}

const DeleteTable::Slot* DeleteTable::FindSlot(int32_t hash) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.capacity == 0) return nullptr;
    if (slot.hash == hash) return &slot;
  }
}

DeleteTable::List DeleteTable::Find(int32_t hash) const {
  const Slot* slot = FindSlot(hash);
  if (slot == nullptr) return {};
  return {entries_.data() + slot->offset, slot->size};
}

void DeleteTable::ReserveLists(size_t n) {
  const size_t wanted = detail::SlotsFor(n);
  if (wanted <= slots_.size()) return;
  std::vector<Slot> fresh(wanted, Slot{0, 0, 0, 0});
  int shift = 32;
  for (size_t s = wanted; s > 1; s >>= 1) --shift;
  const size_t mask = wanted - 1;
  for (const Slot& slot : slots_) {
    if (slot.capacity == 0) continue;
    size_t i = detail::Spread(slot.hash) >> shift;
    while (fresh[i].capacity != 0) i = (i + 1) & mask;
    fresh[i] = slot;
  }
  slots_.swap(fresh);
  shift_ = shift;
}

DeleteTable::Slot& DeleteTable::Claim(int32_t hash) {
  ReserveLists(count_ + 1);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.capacity == 0) {
      slot = Slot{hash, 0, 0, 0};
      return slot;
    }
    if (slot.hash == hash) return slot;
  }
}

void DeleteTable::MakeRoom(Slot& slot, uint32_t extra, uint32_t roomWhenMoved) {
  if (slot.capacity - slot.size >= extra) return;
  const uint64_t capacity = static_cast<uint64_t>(slot.size) + std::max(extra, roomWhenMoved);
  const uint64_t offset = entries_.size();
  if (offset + capacity > UINT32_MAX) throw std::length_error("DeleteTable is full");
  entries_.resize(offset + capacity);
  std::copy_n(entries_.begin() + slot.offset, slot.size, entries_.begin() + offset);
  if (slot.capacity == 0) ++count_;  // a new list
  slot.offset = static_cast<uint32_t>(offset);
  slot.capacity = static_cast<uint32_t>(capacity);
}

void DeleteTable::Append(int32_t hash, const Word* word) {
  Slot& slot = Claim(hash);
  MakeRoom(slot, 1, std::max<uint32_t>(slot.size, 1));  // room doubles when moved
  entries_[slot.offset + slot.size++] = word;
}

const DeleteTable::Word* DeleteTable::Resolve(std::string_view word) {
  if (dictionary_ != nullptr) {
    auto it = dictionary_->find(word);
    if (it != dictionary_->end()) return &*it;
  }
  return &strangers_.emplace_back(std::string(word), -1);
}

std::vector<std::string> DeleteTable::Texts(int32_t hash) const {
  std::vector<std::string> out;
  for (const Word* w : Find(hash)) out.push_back(w->first);
  return out;
}

SuggestionStage::SuggestionStage(int32_t initSize) : initSize_(std::max(initSize, 0)) {}

void SuggestionStage::Add(int32_t deleteHash, std::string_view suggestion) {
  if (!reserved_) {
    reserved_ = true;
    Nodes.Reserve(static_cast<int32_t>(std::min<int64_t>(2LL * initSize_, INT32_MAX)));
  }
  if (words_.empty() || words_.back() != suggestion) {
    if (words_.size() >= static_cast<size_t>(INT32_MAX)) throw std::length_error("SuggestionStage is full");
    words_.emplace_back(suggestion);
  }
  Nodes.Add(Node{deleteHash, static_cast<int32_t>(words_.size() - 1)});
}

std::vector<uint64_t> SuggestionStage::SortedNodes() const {
  const auto n = static_cast<size_t>(Nodes.Count);
  auto keyOf = [this](int32_t i) {
    const Node& node = Nodes[i];
    return static_cast<uint64_t>(detail::Spread(node.hash)) << 32 |
           static_cast<uint32_t>(node.suggestion);
  };
  std::vector<uint64_t> keys;
  if (n < 4096) {
    // Word numbers grow in staging order, so sorting whole keys keeps each
    // hash's nodes in staging order.
    keys.reserve(n);
    for (int32_t i = 0; i < Nodes.Count; ++i) keys.push_back(keyOf(i));
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // Large stores: a stable radix sort on the spread hash (bits 32 to 63),
  // which keeps staging order within a hash. The nodes are spread into
  // 2048 parts by the top 11 bits straight from the node chunks; each part
  // then takes two passes on the lower 21 bits in a small buffer. Only one
  // array as large as the store is made: fresh memory is costly.
  constexpr int kTopShift = 64 - 11;
  constexpr size_t kParts = size_t{1} << 11;
  std::vector<size_t> start(kParts + 1, 0);
  for (int32_t i = 0; i < Nodes.Count; ++i) ++start[(keyOf(i) >> kTopShift) + 1];
  for (size_t b = 0; b < kParts; ++b) start[b + 1] += start[b];
  keys.resize(n);
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < Nodes.Count; ++i) {
      const uint64_t k = keyOf(i);
      keys[next[k >> kTopShift]++] = k;
    }
  }
  size_t largest = 0;
  for (size_t b = 0; b < kParts; ++b) largest = std::max(largest, start[b + 1] - start[b]);
  std::vector<uint64_t> buffer(largest);
  std::vector<size_t> count(kParts);
  for (size_t b = 0; b < kParts; ++b) {
    uint64_t* part = keys.data() + start[b];
    const size_t size = start[b + 1] - start[b];
    if (size < 2) continue;
    if (size <= 32) {  // small parts: a stable insertion sort on the hash
      for (size_t i = 1; i < size; ++i) {
        const uint64_t k = part[i];
        size_t j = i;
        for (; j > 0 && (part[j - 1] >> 32) > (k >> 32); --j) part[j] = part[j - 1];
        part[j] = k;
      }
      continue;
    }
    for (int shift : {32, 43}) {
      std::fill(count.begin(), count.end(), 0);
      for (size_t i = 0; i < size; ++i) ++count[(part[i] >> shift) & (kParts - 1)];
      size_t sum = 0;
      for (size_t& c : count) {
        const size_t here = c;
        c = sum;
        sum += here;
      }
      for (size_t i = 0; i < size; ++i) buffer[count[(part[i] >> shift) & (kParts - 1)]++] = part[i];
      std::copy_n(buffer.begin(), size, part);
    }
  }
  return keys;
}

int32_t SuggestionStage::DeleteCount() const {
  const std::vector<uint64_t> keys = SortedNodes();
  int32_t distinct = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || (keys[i] >> 32) != (keys[i - 1] >> 32)) ++distinct;
  return distinct;
}

void SuggestionStage::CommitTo(DeleteTable* table) const {
  if (table == nullptr || Nodes.Count == 0) return;
  const std::vector<uint64_t> keys = SortedNodes();
  size_t groups = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || (keys[i] >> 32) != (keys[i - 1] >> 32)) ++groups;
  // A list that moves needs its old size again, so the entry array grows by
  // at most its size plus the nodes.
  const size_t room = 2 * table->entries_.size() + keys.size();
  if (room > UINT32_MAX) throw std::length_error("DeleteTable is full");
  table->ReserveLists(table->count_ + groups);
  table->entries_.reserve(room);
  // The table's records of the stage's words, found as they are first needed.
  std::vector<const DeleteTable::Word*> records(words_.size(), nullptr);

  // Groups come in home-slot order, so the table is filled front to back. A
  // list's size grows only once its group is written, so running out of
  // memory part-way leaves no unset entry visible.
  for (size_t begin = 0; begin < keys.size();) {
    const uint64_t spread = keys[begin] >> 32;
    size_t end = begin + 1;
    while (end < keys.size() && (keys[end] >> 32) == spread) ++end;
    const auto count = static_cast<uint32_t>(end - begin);
    DeleteTable::Slot& list = table->Claim(detail::Unspread(static_cast<uint32_t>(spread)));
    table->MakeRoom(list, count, count);
    // The word staged last comes first.
    size_t at = list.offset + list.size;
    for (size_t i = end; i-- > begin;) {
      const auto w = static_cast<uint32_t>(keys[i]);
      const DeleteTable::Word*& word = records[w];
      if (word == nullptr) word = table->Resolve(words_[w]);
      table->entries_[at++] = word;
    }
    list.size += count;
    begin = end;
  }
}

void SuggestionStage::Clear() {
  Nodes.Clear();
  words_.clear();
}

}  // namespace veltrio
