// Symmetric-delete spelling index: a dictionary of words with counts, and for
// every word the texts made by deleting up to maxDictionaryEditDistance bytes
// from its prefix. Texts are byte strings; nothing is case-folded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spelling/HashTables.h"
#include "spelling/Segmentation.h"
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

  // --- Loading from text, compound lookup, word segmentation ---
  // Loaders stage their words and commit them once at the end; true when the
  // delete table then has entries, false also when the file cannot be opened.
  // A frequency list: term and count fields per line; a line with fewer than
  // two fields is a word with count 1; a line whose fields cannot be read is
  // skipped.
  bool LoadDictionary(const std::string& path, int32_t termIndex, int32_t countIndex,
                      char separator);
  bool LoadDictionary(std::istream& stream, int32_t termIndex, int32_t countIndex,
                      char separator);
  // Running text: every word of every line counts once.
  bool CreateDictionary(const std::string& path);
  bool CreateDictionary(std::istream& stream);
  // The words of text: runs of ASCII letters, digits, ' _ - [ ] and the bytes
  // of U+2019.
  static std::vector<std::string> ParseWords(std::string_view text);
  // Word-pair counts; the first line of a key sets its count. True when the
  // bigram table has entries.
  bool LoadBigramDictionary(const std::string& path, int32_t termIndex, int32_t countIndex,
                            char separator);
  bool LoadBigramDictionary(std::istream& stream, int32_t termIndex, int32_t countIndex,
                            char separator);
  // Corrects a whole line, joining and splitting words; one item: the line,
  // its edit distance from input and its estimated count.
  std::vector<SuggestItem> LookupCompound(std::string_view input) const;
  std::vector<SuggestItem> LookupCompound(std::string_view input, int32_t maxEditDistance) const;
  // Cuts run-together text into corrected words of at most
  // maxSegmentationWordLength bytes (default: the longest word).
  Info WordSegmentation(std::string_view input) const;
  Info WordSegmentation(std::string_view input, int32_t maxEditDistance) const;
  Info WordSegmentation(std::string_view input, int32_t maxEditDistance,
                        int32_t maxSegmentationWordLength) const;

 private:
  // Records the deletes of key, just made a dictionary word; returns true.
  bool AddDeletes(const CountTable::value_type& entry, SuggestionStage* staging);
  // Fills out with the deletes of key, as EditsPrefix does.
  void CollectDeletes(std::string_view key, detail::FnvTextSet& out) const;
  // The delete hash of a text of length n whose SignedFnv value is fnv.
  int32_t HashOf(uint32_t fnv, size_t n) const {
    return static_cast<int32_t>((fnv & compactMask) |
                                static_cast<uint32_t>(std::min<size_t>(n, 3)));
  }

  int32_t initialCapacity;
  int32_t maxDictionaryEditDistance;
  int32_t prefixLength;
  int64_t countThreshold;
  uint32_t compactMask;
  int32_t distanceAlgorithm;
  int32_t maxLength;
  std::unique_ptr<DeleteTable> deletes;
  CountTable words;                // dictionary words and their counts
  CountTable belowThresholdWords;  // counts still below countThreshold
  CountTable bigrams;              // word-pair counts, for whole-line correction
  int64_t bigramCountMin;          // smallest bigram count; INT64_MAX while none

  bool wordsReserved = false;  // the word table is sized on first use
  detail::FnvTextSet editsScratch;
};

}  // namespace veltrio
