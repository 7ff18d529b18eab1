// Delete table of the spelling index and the staging store that collects
// deletes while words are added in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spelling/ChunkArray.h"
#include "spelling/HashTables.h"

namespace veltrio {

// Text -> count; also searchable with a std::string_view.
using CountTable = std::unordered_map<std::string, int64_t, detail::TextHash, std::equal_to<>>;

// Table from delete hash to every dictionary word that has a delete with that
// hash, once per recording. Lists hold pointers to the words' entries in the
// dictionary the table serves, so a listed word's count is at hand; a word
// the dictionary lacks gets a copy of its own with count -1. The same word
// may be listed twice under a hash (a staging store committed twice). All
// lists live in one array; a list that outgrows its room moves to the end.
class DeleteTable {
 public:
  using Word = CountTable::value_type;  // (text, count)

  // One array element: a listed word, or while a commit sorts, a node key.
  union Entry {
    uint64_t key;
    const Word* word;
  };

  // The words listed under one hash, in order.
  class List {
   public:
    class iterator {
     public:
      explicit iterator(const Entry* at) : at_(at) {}
      const Word* operator*() const { return at_->word; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator==(const iterator&) const = default;

     private:
      const Entry* at_;
    };

    List() = default;
    List(const Entry* first, size_t size) : first_(first), size_(size) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(first_ + size_); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Word* back() const { return first_[size_ - 1].word; }

   private:
    const Entry* first_ = nullptr;
    size_t size_ = 0;
  };

  // dictionary, which must outlive the table, may be null.
  explicit DeleteTable(const CountTable* dictionary = nullptr);

  // Number of distinct hashes.
  int32_t Count() const { return static_cast<int32_t>(count_); }
  // The list under hash; empty when there is none.
  List Find(int32_t hash) const;
  bool Contains(int32_t hash) const { return FindSlot(hash) != nullptr; }
  // Hints that hash is about to be looked up.
  void Prefetch(int32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(hash)]);
  }
  // Hints that the list under hash is about to be read; best some time
  // after Prefetch(hash).
  void PrefetchList(int32_t hash) const {
    if (const Slot* slot = FindSlot(hash)) __builtin_prefetch(entries_.data() + slot->offset);
  }
  // Appends word (not null) to the list under hash, creating the list when
  // missing.
  void Append(int32_t hash, const Word* word);
  // The dictionary's entry of word, or else a new copy with count -1.
  const Word* Resolve(std::string_view word);
  // Copies of the words listed under hash, in list order.
  std::vector<std::string> Texts(int32_t hash) const;

 private:
  friend class SuggestionStage;

  // One list: entries_[offset, offset + size), room up to offset + capacity.
  // A slot with capacity 0 is free.
  struct Slot {
    int32_t hash;
    uint32_t offset;
    uint32_t size;
    uint32_t capacity;
  };

  size_t Home(int32_t hash) const { return detail::Spread(hash) >> shift_; }
  const Slot* FindSlot(int32_t hash) const;
  // Room for n lists without growing the slot array.
  void ReserveLists(size_t n);
  // The slot of hash; a new one stays free until MakeRoom gives it room,
  // and must get it before the next call.
  Slot& Claim(int32_t hash);
  // Gives the list room for at least extra more entries, moving it to the
  // end of the array with exactly that room when it has too little.
  void MakeRoom(Slot& slot, uint32_t extra, uint32_t roomWhenMoved);

  const CountTable* dictionary_;
  std::vector<Slot> slots_;  // open addressing, a power of two in size
  size_t count_ = 0;
  int shift_ = 32;
  std::vector<Entry> entries_;
  std::deque<Word> strangers_;  // words the dictionary lacks
};

// Collects the deletes of words added in bulk, to be merged into a delete
// table in one pass. Each staged delete is a node holding its hash; the
// nodes of one word are staged together, in staging order. A commit groups
// the nodes by hash.
class SuggestionStage {
 public:
  struct Node {
    int32_t hash;
  };

  // A store made for initSize delete entries: room for 2 * initSize nodes,
  // taken when the first delete arrives.
  explicit SuggestionStage(int32_t initSize = 16384);

  void Add(int32_t deleteHash, std::string_view suggestion);
  // Appends the staged words to the lists of their hashes in table: after
  // what each list held, the words of that hash, the one staged last first.
  // The store keeps its content.
  void CommitTo(DeleteTable* table) const;
  // Forgets every staged delete; the node chunks stay allocated.
  void Clear();

  // Number of distinct hashes staged (counted on each call).
  int32_t DeleteCount() const;
  int32_t NodeCount() const { return nodes_.Count; }
  const ChunkArray<Node>& Nodes() const { return nodes_; }
  // The word of node i (0 <= i < NodeCount()).
  const std::string& Suggestion(int32_t i) const;

 private:
  // Writes (Spread(hash) << 32 | word number) of every node to out, sorted:
  // grouped by hash in home-slot order, each group in staging order.
  void SortNodes(DeleteTable::Entry* out) const;

  ChunkArray<Node> nodes_;
  int32_t initSize_;
  bool reserved_ = false;
  std::deque<std::string> words_;   // consecutive equal suggestions share one word
  std::vector<int32_t> firstNode_;  // first node of each word
};

}  // namespace veltrio
