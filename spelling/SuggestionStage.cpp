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
  return List(entries_.data() + slot->offset, slot->size);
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
  if (word == nullptr) return;
  Slot& slot = Claim(hash);
  MakeRoom(slot, 1, std::max<uint32_t>(slot.size, 1));  // room doubles when moved
  entries_[slot.offset + slot.size++].word = word;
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
    nodes_.Reserve(static_cast<int32_t>(std::min<int64_t>(2LL * initSize_, INT32_MAX)));
  }
  if (words_.empty() || words_.back() != suggestion) {
    if (words_.size() >= static_cast<size_t>(INT32_MAX))
      throw std::length_error("SuggestionStage is full");
    firstNode_.push_back(nodes_.Count);
    try {
      words_.emplace_back(suggestion);
    } catch (...) {
      firstNode_.pop_back();
      throw;
    }
  }
  nodes_.Add(Node{deleteHash});
}

const std::string& SuggestionStage::Suggestion(int32_t i) const {
  const auto after = std::upper_bound(firstNode_.begin(), firstNode_.end(), i);
  return words_[static_cast<size_t>(after - firstNode_.begin()) - 1];
}

void SuggestionStage::SortNodes(DeleteTable::Entry* out) const {
  const auto n = static_cast<size_t>(nodes_.Count);
  // Visits every node in order with its key; word numbers grow in staging
  // order, so sorting whole keys keeps each hash's nodes in staging order.
  auto forEachKey = [this](auto&& f) {
    size_t word = 0;
    for (int32_t i = 0; i < nodes_.Count; ++i) {
      while (word + 1 < firstNode_.size() && firstNode_[word + 1] <= i) ++word;
      f(static_cast<uint64_t>(detail::Spread(nodes_[i].hash)) << 32 | word);
    }
  };
  if (n < 4096) {
    size_t at = 0;
    forEachKey([&](uint64_t k) { out[at++].key = k; });
    std::sort(out, out + n, [](const DeleteTable::Entry& a, const DeleteTable::Entry& b) {
      return a.key < b.key;
    });
    return;
  }
  // Large stores: a stable radix sort on the spread hash (bits 32 to 63),
  // which keeps staging order within a hash. The keys are spread into 2048
  // parts by their top 11 bits straight from the nodes; each part then takes
  // two passes on the lower 21 bits in a small buffer.
  constexpr int kTopShift = 64 - 11;
  constexpr size_t kParts = size_t{1} << 11;
  std::vector<size_t> start(kParts + 1, 0);
  forEachKey([&](uint64_t k) { ++start[(k >> kTopShift) + 1]; });
  for (size_t b = 0; b < kParts; ++b) start[b + 1] += start[b];
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    forEachKey([&](uint64_t k) { out[next[k >> kTopShift]++].key = k; });
  }
  size_t largest = 0;
  for (size_t b = 0; b < kParts; ++b) largest = std::max(largest, start[b + 1] - start[b]);
  std::vector<uint64_t> buffer(largest);
  std::vector<size_t> count(kParts);
  for (size_t b = 0; b < kParts; ++b) {
    DeleteTable::Entry* part = out + start[b];
    const size_t size = start[b + 1] - start[b];
    if (size < 2) continue;
    if (size <= 32) {  // small parts: a stable insertion sort on the hash
      for (size_t i = 1; i < size; ++i) {
        const uint64_t k = part[i].key;
        size_t j = i;
        for (; j > 0 && (part[j - 1].key >> 32) > (k >> 32); --j) part[j].key = part[j - 1].key;
        part[j].key = k;
      }
      continue;
    }
    for (int shift : {32, 43}) {
      std::fill(count.begin(), count.end(), 0);
      for (size_t i = 0; i < size; ++i) ++count[(part[i].key >> shift) & (kParts - 1)];
      size_t sum = 0;
      for (size_t& c : count) {
        const size_t here = c;
        c = sum;
        sum += here;
      }
      for (size_t i = 0; i < size; ++i) {
        const uint64_t k = part[i].key;
        buffer[count[(k >> shift) & (kParts - 1)]++] = k;
      }
      for (size_t i = 0; i < size; ++i) part[i].key = buffer[i];
    }
  }
}

int32_t SuggestionStage::DeleteCount() const {
  std::vector<DeleteTable::Entry> keys(static_cast<size_t>(nodes_.Count));
  SortNodes(keys.data());
  int32_t distinct = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || (keys[i].key >> 32) != (keys[i - 1].key >> 32)) ++distinct;
  return distinct;
}

void SuggestionStage::CommitTo(DeleteTable* table) const {
  if (table == nullptr || nodes_.Count == 0) return;
  const auto n = static_cast<size_t>(nodes_.Count);
  // Into an empty table the sorted keys are laid out exactly as the lists
  // will be, so they are sorted in the table's own array and each turned
  // into its word where it lies. Otherwise they are sorted aside.
  const bool fresh = table->entries_.empty();
  // A list that moves needs its old size again, so the entry array grows by
  // at most its size plus the nodes.
  const size_t room = 2 * table->entries_.size() + n;
  if (room > UINT32_MAX) throw std::length_error("DeleteTable is full");
  try {
    std::vector<DeleteTable::Entry> aside;
    DeleteTable::Entry* keys;
    if (fresh) {
      table->entries_.resize(n);
      keys = table->entries_.data();
    } else {
      table->entries_.reserve(room);
      aside.resize(n);
      keys = aside.data();
    }
    SortNodes(keys);
    size_t groups = 0;
    for (size_t i = 0; i < n; ++i)
      if (i == 0 || (keys[i].key >> 32) != (keys[i - 1].key >> 32)) ++groups;
    table->ReserveLists(table->count_ + groups);
    // The table's records of the stage's words, found as they are first needed.
    std::vector<const DeleteTable::Word*> records(words_.size(), nullptr);
    auto record = [&](uint64_t key) {
      const auto w = static_cast<uint32_t>(key);
      const DeleteTable::Word*& word = records[w];
      if (word == nullptr) word = table->Resolve(words_[w]);
      return word;
    };
    // Groups come in home-slot order, so the slots are filled front to back.
    for (size_t begin = 0; begin < n;) {
      const uint64_t spread = keys[begin].key >> 32;
      size_t end = begin + 1;
      while (end < n && (keys[end].key >> 32) == spread) ++end;
      const auto count = static_cast<uint32_t>(end - begin);
      DeleteTable::Slot& list = table->Claim(detail::Unspread(static_cast<uint32_t>(spread)));
      if (fresh) {
        // The word staged last comes first.
        std::reverse(keys + begin, keys + end);
        for (size_t i = begin; i < end; ++i) keys[i].word = record(keys[i].key);
        list = DeleteTable::Slot{list.hash, static_cast<uint32_t>(begin), count, count};
        ++table->count_;
      } else {
        table->MakeRoom(list, count, count);
        size_t at = list.offset + list.size;
        for (size_t i = end; i-- > begin;) table->entries_[at++].word = record(keys[i].key);
        list.size += count;
      }
      begin = end;
    }
  } catch (...) {
    // Out of memory: an empty table stays empty; otherwise a list grows only
    // once its group is written, so no unset entry shows.
    if (fresh) {
      std::fill(table->slots_.begin(), table->slots_.end(), DeleteTable::Slot{0, 0, 0, 0});
      table->count_ = 0;
      table->entries_.clear();
    }
    throw;
  }
}

void SuggestionStage::Clear() {
  nodes_.Clear();
  words_.clear();
  firstNode_.clear();
}

}  // namespace veltrio
