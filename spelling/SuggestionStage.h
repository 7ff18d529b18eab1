// Delete table of the spelling index and the staging store that collects
// deletes while words are added in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "spelling/ChunkArray.h"
#include "spelling/HashTables.h"

namespace veltrio {

// Table from delete hash to every dictionary word that has a delete with that
// hash, once per recording. The table keeps one copy of each word; lists hold
// pointers to those copies, so equal words share one address.
class DeleteTable {
 public:
  using List = std::vector<const std::string*>;

  explicit DeleteTable(size_t expectedHashes = 0);

  // Number of distinct hashes.
  int32_t Count() const { return static_cast<int32_t>(lists_.Size()); }
  const List* Find(int32_t hash) const { return lists_.Find(hash); }
  // The list under hash, created empty when missing.
  List& ListFor(int32_t hash) { return lists_[hash]; }
  // The table's copy of word.
  const std::string* Intern(std::string_view word);
  // Copies of the words listed under hash, in list order.
  std::vector<std::string> Texts(int32_t hash) const;

 private:
  detail::IntHashMap<List> lists_;
  std::unordered_set<std::string, detail::TextHash, std::equal_to<>> pool_;
};

class SuggestionStage {
 public:
  struct Entry {
    int32_t count;  // nodes staged for the hash
    int32_t first;  // node staged last for the hash; -1 for none
  };
  struct Node {
    int32_t suggestion;  // index of the word in the stage's word list
    int32_t next;        // node staged before it for the same hash; -1 ends
  };

  // A store made for initSize delete entries: room for initSize hashes and
  // 2 * initSize nodes, taken when the first delete arrives.
  explicit SuggestionStage(int32_t initSize = 16384);

  void Add(int32_t deleteHash, std::string_view suggestion);
  // Appends every staged word to the list of its hash in table. The store
  // keeps its content.
  void CommitTo(DeleteTable* table) const;
  // Forgets every staged delete; the node chunks stay allocated.
  void Clear();

  int32_t DeleteCount() const { return static_cast<int32_t>(Deletes.Size()); }
  int32_t NodeCount() const { return Nodes.Count; }
  const std::string& Suggestion(const Node& node) const { return words_[node.suggestion]; }

  detail::IntHashMap<Entry> Deletes;
  ChunkArray<Node> Nodes;

 private:
  int32_t initSize_;
  bool reserved_ = false;
  std::vector<std::string> words_;  // consecutive equal suggestions share one entry
};

}  // namespace veltrio
