#include "spelling/SuggestionStage.h"

#include <algorithm>
#include <stdexcept>

namespace veltrio {

DeleteTable::DeleteTable(size_t expectedHashes) {
  if (expectedHashes > 0) lists_.Reserve(expectedHashes);
}

const std::string* DeleteTable::Intern(std::string_view word) {
  auto it = pool_.find(word);
  if (it == pool_.end()) it = pool_.emplace(word).first;
  return &*it;
}

std::vector<std::string> DeleteTable::Texts(int32_t hash) const {
  std::vector<std::string> out;
  if (const List* list = Find(hash)) {
    out.reserve(list->size());
    for (const std::string* s : *list) out.push_back(*s);
  }
  return out;
}

SuggestionStage::SuggestionStage(int32_t initSize) : initSize_(std::max(initSize, 0)) {}

void SuggestionStage::Add(int32_t deleteHash, std::string_view suggestion) {
  if (!reserved_) {
    reserved_ = true;
    Deletes.Reserve(static_cast<size_t>(initSize_));
    Nodes.Reserve(static_cast<int32_t>(std::min<int64_t>(2LL * initSize_, INT32_MAX)));
  }
  if (words_.empty() || words_.back() != suggestion) {
    if (words_.size() >= static_cast<size_t>(INT32_MAX)) throw std::length_error("SuggestionStage is full");
    words_.emplace_back(suggestion);
  }
  const int32_t word = static_cast<int32_t>(words_.size() - 1);
  Entry& entry = Deletes[deleteHash];
  const int32_t next = entry.count > 0 ? entry.first : -1;
  const int32_t index = Nodes.Add(Node{word, next});
  entry.count += 1;
  entry.first = index;
}

void SuggestionStage::CommitTo(DeleteTable* table) const {
  if (table == nullptr) return;
  std::vector<const std::string*> interned(words_.size(), nullptr);
  Deletes.ForEach([&](int32_t hash, const Entry& entry) {
    if (entry.count <= 0) return;  // left by an Add that failed
    DeleteTable::List& list = table->ListFor(hash);
    list.reserve(list.size() + static_cast<size_t>(std::max(entry.count, 0)));
    for (int32_t i = entry.first; i >= 0 && i < Nodes.Count; i = Nodes[i].next) {
      const int32_t w = Nodes[i].suggestion;
      if (interned[w] == nullptr) interned[w] = table->Intern(words_[w]);
      list.push_back(interned[w]);
    }
  });
}

void SuggestionStage::Clear() {
  Deletes.Clear();
  Nodes.Clear();
  words_.clear();
}

}  // namespace veltrio
