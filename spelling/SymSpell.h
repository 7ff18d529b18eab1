// Symmetric-delete spelling index: a dictionary of words with counts, and for
// every word the texts made by deleting up to maxDictionaryEditDistance bytes
// from its prefix. Texts are byte strings; nothing is case-folded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spelling/HashTables.h"
#include "spelling/SuggestItem.h"
#include "spelling/SuggestionStage.h"

namespace veltrio {

class SymSpell {
 public:
  using CountTable = veltrio::CountTable;

  // Throws std::invalid_argument naming the first bad parameter:
  // initialCapacity < 0, maxDictionaryEditDistance < 0, prefixLength < 1 or
  // not above maxDictionaryEditDistance, countThreshold < 0, compactLevel > 16.
  SymSpell(int32_t initialCapacity, int32_t maxDictionaryEditDistance,
           int32_t prefixLength, int32_t countThreshold, uint8_t compactLevel);
  SymSpell(const SymSpell&) = delete;
  SymSpell& operator=(const SymSpell&) = delete;
  ~SymSpell();

  int32_t MaxDictionaryEditDistance() const { return maxDictionaryEditDistance; }
  int32_t PrefixLength() const { return prefixLength; }
  int32_t MaxLength() const { return maxLength; }
  int64_t CountThreshold() const { return countThreshold; }
  int32_t WordCount() const { return static_cast<int32_t>(words.size()); }
  // Distinct delete hashes in the delete table; 0 while there is none.
  int32_t EntryCount() const { return deletes ? deletes->Count() : 0; }

  int32_t InitialCapacity() const { return initialCapacity; }
  uint32_t CompactMask() const { return compactMask; }
  int32_t DistanceAlgorithm() const { return distanceAlgorithm; }
  const CountTable& Words() const { return words; }
  const CountTable& BelowThresholdWords() const { return belowThresholdWords; }
  const CountTable& Bigrams() const { return bigrams; }
  int64_t BigramCountMin() const { return bigramCountMin; }
  const DeleteTable* Deletes() const { return deletes.get(); }

  // Adds count to key. True only when key became a new dictionary word; its
  // deletes then go to staging, or straight into the delete table when
  // staging is null.
  bool CreateDictionaryEntry(std::string_view key, int64_t count,
                             SuggestionStage* staging);
  // The deletes recorded for a word.
  std::unordered_set<std::string> EditsPrefix(std::string_view key) const;
  // Adds the deletes of word to set and returns set.
  std::unordered_set<std::string>* Edits(std::string_view word, int32_t editDistance,
                                         std::unordered_set<std::string>* set) const;
  int32_t GetstringHash(std::string_view s) const;
  // Merges a staging store into the delete table, creating it if needed.
  void CommitStaged(SuggestionStage* staging);
  void PurgeBelowThresholdWords();

  // Dictionary words within maxEditDistance of input, sorted. Throws
  // std::invalid_argument("maxEditDistance") when maxEditDistance exceeds
  // the index's maximum.
  std::vector<SuggestItem> Lookup(std::string_view input, Verbosity verbosity,
                                  int32_t maxEditDistance, bool includeNotFound) const;
  std::vector<SuggestItem> Lookup(std::string_view input, Verbosity verbosity) const;
  std::vector<SuggestItem> Lookup(std::string_view input, Verbosity verbosity,
                                  int32_t maxEditDistance) const;
  // Whether the bytes of deleteText occur in order within the first
  // prefixLength bytes of suggestion.
  bool DeleteInSuggestionPrefix(std::string_view deleteText, int32_t deleteLen,
                                std::string_view suggestion, int32_t suggestionLen) const;

 private:
  // Records the deletes of key, just made a dictionary word; returns true.
  bool AddDeletes(const CountTable::value_type& entry, SuggestionStage* staging);
  // Fills out with the deletes of key, as EditsPrefix does.
  void CollectDeletes(std::string_view key, detail::TextSet& out) const;

  int32_t initialCapacity;
  int32_t maxDictionaryEditDistance;
  int32_t prefixLength;
  int64_t countThreshold;
  uint32_t compactMask;
  int32_t distanceAlgorithm;
  int32_t maxLength;
  std::unique_ptr<DeleteTable> deletes;
  CountTable words;
  CountTable belowThresholdWords;
  CountTable bigrams;
  int64_t bigramCountMin;

  bool wordsReserved = false;  // the word table is sized on first use
  detail::TextSet editsScratch;
};

}  // namespace veltrio
