#include "spelling/SymSpell.h"

#include <algorithm>
#include <stdexcept>

namespace veltrio {

namespace {

int32_t Len(std::string_view s) {
  return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
}

// p + count, saturating at INT64_MAX; both are non-negative.
int64_t SaturatingAdd(int64_t p, int64_t count) {
  return INT64_MAX - p <= count ? INT64_MAX : p + count;
}

}  // namespace

SymSpell::SymSpell(int32_t initialCapacity_, int32_t maxDictionaryEditDistance_,
                   int32_t prefixLength_, int32_t countThreshold_, uint8_t compactLevel)
    : initialCapacity(0),
      maxDictionaryEditDistance(0),
      prefixLength(0),
      countThreshold(0),
      compactMask(0),
      distanceAlgorithm(1),
      maxLength(0),
      bigramCountMin(INT64_MAX) {
  if (initialCapacity_ < 0) throw std::invalid_argument("initialCapacity");
  if (maxDictionaryEditDistance_ < 0) throw std::invalid_argument("maxDictionaryEditDistance");
  if (prefixLength_ < 1 || prefixLength_ <= maxDictionaryEditDistance_)
    throw std::invalid_argument("prefixLength");
  if (countThreshold_ < 0) throw std::invalid_argument("countThreshold");
  if (compactLevel > 16) throw std::invalid_argument("compactLevel");

  initialCapacity = initialCapacity_;
  maxDictionaryEditDistance = maxDictionaryEditDistance_;
  prefixLength = prefixLength_;
  countThreshold = countThreshold_;
  compactMask = (0x1FFFFFFFU >> compactLevel) << 2;
  words.max_load_factor(1.0f);
  belowThresholdWords.max_load_factor(1.0f);
  bigrams.max_load_factor(1.0f);
}

SymSpell::~SymSpell() = default;

bool SymSpell::CreateDictionaryEntry(std::string_view key, int64_t count,
                                     SuggestionStage* staging) {
  if (count <= 0) {
    if (countThreshold > 0) return false;
    count = 0;
  }
  if (!wordsReserved) {
    // The capacity hint is taken on first use, so that creating an index
    // stays cheap; a hint beyond a few million words only caps the up-front
    // allocation, the table still grows as needed.
    wordsReserved = true;
    words.reserve(static_cast<size_t>(std::min(initialCapacity, 1 << 22)));
  }

  if (countThreshold <= 1) {
    // Every count that gets here reaches the threshold: one probe decides
    // between a new word and a known one.
    auto [known, added] = words.try_emplace(std::string(key), count);
    if (!added) {
      known->second = SaturatingAdd(known->second, count);
      return false;
    }
    return AddDeletes(*known, staging);
  }

  // Counts of a word below the threshold add up until they reach it.
  if (auto below = belowThresholdWords.find(key); below != belowThresholdWords.end()) {
    const int64_t total = SaturatingAdd(below->second, count);
    if (total < countThreshold) {
      below->second = total;
      return false;
    }
    belowThresholdWords.erase(below);
    return AddDeletes(*words.emplace(key, total).first, staging);
  }
  if (auto known = words.find(key); known != words.end()) {
    known->second = SaturatingAdd(known->second, count);
    return false;
  }
  if (count < countThreshold) {
    belowThresholdWords.emplace(key, count);
    return false;
  }
  return AddDeletes(*words.emplace(key, count).first, staging);
}

bool SymSpell::AddDeletes(const CountTable::value_type& entry, SuggestionStage* staging) {
  const std::string& key = entry.first;
  maxLength = std::max(maxLength, Len(key));
  CollectDeletes(key, editsScratch);
  if (staging != nullptr) {
    for (size_t i = 0; i < editsScratch.Size(); ++i)
      staging->Add(HashOf(editsScratch.Fnv(i), editsScratch[i].size()), key);
  } else {
    if (!deletes) deletes = std::make_unique<DeleteTable>(&words);
    for (size_t i = 0; i < editsScratch.Size(); ++i)
      deletes->Append(HashOf(editsScratch.Fnv(i), editsScratch[i].size()), &entry);
  }
  return true;
}

void SymSpell::CollectDeletes(std::string_view key, detail::FnvTextSet& out) const {
  out.Clear();
  if (Len(key) <= maxDictionaryEditDistance) out.Insert(std::string_view(), detail::SignedFnv({}));
  const std::string_view prefix =
      Len(key) > prefixLength ? key.substr(0, static_cast<size_t>(prefixLength)) : key;
  out.Insert(prefix, detail::SignedFnv(prefix));
  // Every text made by deleting bytes from the prefix has a distinct depth
  // (its length tells it), so a breadth-first walk gives the recursive set.
  const size_t depthLimit = static_cast<size_t>(std::max(maxDictionaryEditDistance, 1));
  std::string current;
  std::string shorter;
  for (size_t i = 0; i < out.Size(); ++i) {
    if (out[i].size() <= 1) continue;
    if (prefix.size() - out[i].size() >= depthLimit) continue;
    current.assign(out[i]);
    const std::string_view text(current);
    uint32_t head = detail::SignedFnv({});  // hash of text[0, pos)
    for (size_t pos = 0; pos < text.size(); ++pos) {
      shorter.assign(text.substr(0, pos));
      shorter.append(text.substr(pos + 1));
      out.Insert(shorter, detail::SignedFnv(text.substr(pos + 1), head));
      head = detail::SignedFnv(text.substr(pos, 1), head);
    }
  }
}

std::unordered_set<std::string> SymSpell::EditsPrefix(std::string_view key) const {
  std::unordered_set<std::string> set;
  if (Len(key) <= maxDictionaryEditDistance) set.emplace();
  if (Len(key) > prefixLength) key = key.substr(0, static_cast<size_t>(prefixLength));
  set.emplace(key);
  Edits(key, 0, &set);
  return set;
}

std::unordered_set<std::string>* SymSpell::Edits(std::string_view word, int32_t editDistance,
                                                 std::unordered_set<std::string>* set) const {
  if (set == nullptr) return nullptr;
  if (editDistance < INT32_MAX) ++editDistance;
  if (word.size() > 1) {
    std::string shorter;
    for (size_t i = 0; i < word.size(); ++i) {
      shorter.assign(word.substr(0, i));
      shorter.append(word.substr(i + 1));
      if (set->insert(shorter).second && editDistance < maxDictionaryEditDistance)
        Edits(shorter, editDistance, set);
    }
  }
  return set;
}

int32_t SymSpell::GetstringHash(std::string_view s) const {
  // Bytes from 0x80 up are sign-extended before they are mixed in.
  return HashOf(detail::SignedFnv(s), s.size());
}

void SymSpell::CommitStaged(SuggestionStage* staging) {
  if (staging == nullptr) return;
  // The commit sizes the table for the staged hashes.
  if (!deletes) deletes = std::make_unique<DeleteTable>(&words);
  staging->CommitTo(deletes.get());
}

void SymSpell::PurgeBelowThresholdWords() { belowThresholdWords.clear(); }

}  // namespace veltrio
