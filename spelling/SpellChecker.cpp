/*
 * C entry points of the spell checker. Each handle is a calloc'd record whose function slots point
 * at static routines over a SymSpell index and its SuggestionStage, and every C++ exception is
 * caught so none crosses the C boundary. Words enter through add and become near matches after
 * commit. Searches copy suggestions into malloc'd arrays that free_result releases. One
 * process-wide handle is shared through a reference count kept in two globals.
 */
#include "spelling/SpellChecker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "spelling/SymSpell.h"

namespace {

constexpr int32_t kDefaultCapacity = 82765;
constexpr int32_t kDefaultMaxDistance = 2;
constexpr int32_t kDefaultPrefixLength = 3;
// Handed to the stage, which reserves twice this many nodes (32768) on its first Add.
constexpr int32_t kStageSize = 16384;
constexpr int32_t kCountThreshold = 1;
constexpr uint8_t kCompactLevel = 5;
// Every search uses this distance, whatever maxDictionaryEditDistance the index was built with.
constexpr int32_t kSearchDistance = 1;

// The shared handle; it exists exactly while spellCheckerRefCount is positive.
_SpellChecker* spellChecker = nullptr;
int32_t spellCheckerRefCount = 0;

// Copies suggestions into a malloc'd array of malloc'd records; null (and
// count 0) when the list is empty or memory runs out.
_search_result** ToResults(const std::vector<veltrio::SuggestItem>& items, int32_t* count) {
  // An empty list and a failed allocation both give null; *count keeps the 0 that Find stored.
  if (items.empty()) return nullptr;
  auto** results = static_cast<_search_result**>(calloc(items.size(), sizeof(_search_result*)));
  if (results == nullptr) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* r = static_cast<_search_result*>(calloc(1, sizeof(_search_result)));
    // strdup runs only when the record was allocated; if either fails, every record and term built
    // so far is released.
    char* term = r != nullptr ? strdup(items[i].term.c_str()) : nullptr;
    if (term == nullptr) {
      free(r);
      for (size_t j = 0; j < i; ++j) {
        free(results[j]->term);
        free(results[j]);
      }
      free(results);
      return nullptr;
    }
    r->term = term;
    r->distance = items[i].distance;
    r->count = items[i].count;
    results[i] = r;
  }
  *count = static_cast<int32_t>(items.size());
  return results;
}

_search_result** Find(_SpellChecker* self, const char* word, int32_t* count,
                      veltrio::Verbosity verbosity, bool includeNotFound) {
  // Zeroed first so every failing path below reports 0 entries.
  if (count != nullptr) *count = 0;
  if (self == nullptr || self->symSpell == nullptr || word == nullptr || count == nullptr)
    return nullptr;
  // Any exception from the lookup, including out of memory, becomes a null result.
  try {
    return ToResults(self->symSpell->Lookup(word, verbosity, kSearchDistance, includeNotFound),
                     count);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

static int32_t SpellInitialize(_SpellChecker* self, int32_t initialCapacity,
                               int32_t maxDictionaryEditDistance, int32_t prefixLength) {
  if (self == nullptr) return EINVAL;
  // Only 0 selects a default; other values go to SymSpell unchanged, and if its constructor throws
  // for them the result is 22.
  if (initialCapacity == 0) initialCapacity = kDefaultCapacity;
  if (maxDictionaryEditDistance == 0) maxDictionaryEditDistance = kDefaultMaxDistance;
  if (prefixLength == 0) prefixLength = kDefaultPrefixLength;
  veltrio::SuggestionStage* stage = nullptr;
  veltrio::SymSpell* index = nullptr;
  try {
    // The stage is built first, so if the index then fails only the stage needs deleting.
    stage = new veltrio::SuggestionStage(kStageSize);
    index = new veltrio::SymSpell(initialCapacity, maxDictionaryEditDistance, prefixLength,
                                  kCountThreshold, kCompactLevel);
  } catch (const std::bad_alloc&) {
    delete stage;
    return ENOMEM;
  } catch (...) {
    delete stage;
    return EINVAL;
  }
  // A handle initialised again drops what it had.
  delete self->stage;
  delete self->symSpell;
  self->initialCapacity = initialCapacity;
  self->maxDictionaryEditDistance = maxDictionaryEditDistance;
  self->prefixLength = prefixLength;
  self->stage = stage;
  self->symSpell = index;
  return 0;
}

static int32_t SpellAdd(_SpellChecker* self, const char* word) {
  if (self == nullptr || self->symSpell == nullptr || self->stage == nullptr || word == nullptr)
    return 0;
  try {
    self->symSpell->CreateDictionaryEntry(word, 1, self->stage);
  } catch (...) {
    // Out of memory: the word is left out or only partly indexed.
  }
  return 0;
}

static void SpellCommit(_SpellChecker* self) {
  if (self == nullptr || self->symSpell == nullptr || self->stage == nullptr) return;
  try {
    self->symSpell->CommitStaged(self->stage);
  } catch (...) {
    // Out of memory: some near matches stay unfindable.
  }
}

static void SpellClear(_SpellChecker* self) {
  if (self == nullptr) return;
  if (self->stage != nullptr) self->stage->Clear();
  delete self->stage;
  delete self->symSpell;
  // Null pointers make every later call on this handle return early.
  self->stage = nullptr;
  self->symSpell = nullptr;
}

static _search_result** SpellSearch(_SpellChecker* self, const char* word, int32_t* count) {
  // All suggestions, always with the not-found entry when nothing is within distance 1.
  return Find(self, word, count, veltrio::Verbosity::All, true);
}

static _search_result** SpellSearchExact(_SpellChecker* self, const char* word, int32_t* count,
                                         bool includeNotFound) {
  return Find(self, word, count, veltrio::Verbosity::Top, includeNotFound);
}

static void SpellFreeResult(_SpellChecker*, _search_result** results, int32_t count) {
  if (results == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (results[i] == nullptr) continue;
    free(results[i]->term);
    free(results[i]);
  }
  free(results);
}

static _SpellChecker* CreateHandle(int32_t initialCapacity, int32_t maxDictionaryEditDistance,
                                   int32_t prefixLength) {
  auto* self = static_cast<_SpellChecker*>(calloc(1, sizeof(_SpellChecker)));
  if (self == nullptr) return nullptr;
  self->initialize = SpellInitialize;
  self->add = SpellAdd;
  self->commit = SpellCommit;
  self->clear = SpellClear;
  self->search = SpellSearch;
  self->search_Exact = SpellSearchExact;
  self->free_result = SpellFreeResult;
  // Called through the slot; on failure calloc's zeroed pointers mean nothing else was allocated,
  // so freeing the record suffices.
  if (self->initialize(self, initialCapacity, maxDictionaryEditDistance, prefixLength) != 0) {
    free(self);
    return nullptr;
  }
  return self;
}

void SpellCheckerInitialize(int32_t initialCapacity, int32_t maxDictionaryEditDistance,
                            int32_t prefixLength) {
  // If creation fails the count stays 0, so the next call tries again.
  if (spellCheckerRefCount <= 0) {
    _SpellChecker* handle = CreateHandle(initialCapacity, maxDictionaryEditDistance, prefixLength);
    if (handle == nullptr) return;
    spellChecker = handle;
    spellCheckerRefCount = 1;
    return;
  }
  // Saturates rather than overflowing; a saturated count no longer matches the number of calls.
  if (spellCheckerRefCount < INT32_MAX) ++spellCheckerRefCount;
}

int32_t SpellCheckerUnInitialize(void) {
  if (spellCheckerRefCount <= 0) return 0;
  // Example: with count 2 the call returns 1 and keeps the handle; with count 1 it clears, frees
  // and returns 0.
  if (spellCheckerRefCount == 1 && spellChecker != nullptr) {
    // Uses the clear slot when set, falling back to SpellClear when the slot has been nulled.
    if (spellChecker->clear != nullptr) {
      spellChecker->clear(spellChecker);
    } else {
      SpellClear(spellChecker);
    }
    free(spellChecker);
    spellChecker = nullptr;
  }
  return --spellCheckerRefCount;
}

_SpellChecker* GetSpellCheckerHandle(void) { return spellChecker; }

_SpellChecker* CreateNewSpellCheckerHandle(int32_t initialCapacity,
                                           int32_t maxDictionaryEditDistance,
                                           int32_t prefixLength) {
  return CreateHandle(initialCapacity, maxDictionaryEditDistance, prefixLength);
}

}  // extern "C"
