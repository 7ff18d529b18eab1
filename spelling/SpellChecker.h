// Handle-based spell-checker interface: one shared handle per process, kept
// alive by a reference count, and private handles owned by their makers.
// Every search through a handle uses edit distance 1.
#pragma once

#include <cstdint>

namespace veltrio {
class SymSpell;
class SuggestionStage;
}  // namespace veltrio

extern "C" {

// One suggestion handed to a caller; term is a malloc'd copy.
struct _search_result {
  char* term;
  int32_t distance;
  int64_t count;  // 0 in the not-found entry
};

// A handle record, allocated with calloc and released with free after its
// clear slot has run. After clear the index pointers are null and every
// operation on the handle does nothing (searches answer null, count 0).
struct _SpellChecker {
  int32_t initialCapacity;            // as applied: 82765 when 0 was passed
  int32_t maxDictionaryEditDistance;  // as applied: 2 when 0 was passed
  int32_t prefixLength;               // as applied: 3 when 0 was passed
  veltrio::SymSpell* symSpell;
  veltrio::SuggestionStage* stage;

  // 0 on success; 22 for rejected parameters, 12 when memory runs out. On
  // failure the handle keeps what it had.
  int32_t (*initialize)(_SpellChecker* self, int32_t initialCapacity,
                        int32_t maxDictionaryEditDistance, int32_t prefixLength);
  // Adds word with count 1 (exact matches at once, near matches after
  // commit); always 0. A null word adds nothing.
  int32_t (*add)(_SpellChecker* self, const char* word);
  // Makes the words added so far findable as near matches.
  void (*commit)(_SpellChecker* self);
  // Releases the index and the staging store.
  void (*clear)(_SpellChecker* self);
  // Every dictionary word within distance 1 of word, sorted by distance,
  // count descending, then term; (word, 2, 0) alone when there is none.
  // Returns null with *count 0 for a null word or count pointer.
  _search_result** (*search)(_SpellChecker* self, const char* word, int32_t* count);
  // At most one entry: word itself, else the best word within distance 1,
  // else (word, 2, 0) when includeNotFound is set; null when empty.
  _search_result** (*search_Exact)(_SpellChecker* self, const char* word, int32_t* count,
                                   bool includeNotFound);
  // Releases the first count entries of results and the array itself.
  void (*free_result)(_SpellChecker* self, _search_result** results, int32_t count);
};

// Creates the shared handle on the first call (0 parameters take the
// defaults 82765, 2, 3) and counts every successful call; later calls only
// count. Rejected parameters count nothing.
void SpellCheckerInitialize(int32_t initialCapacity, int32_t maxDictionaryEditDistance,
                            int32_t prefixLength);
// Releases one reference and returns the count left; the last one destroys
// the shared handle. With no reference left it returns 0 and does nothing.
int32_t SpellCheckerUnInitialize(void);
// The shared handle, or null; takes no reference.
_SpellChecker* GetSpellCheckerHandle(void);
// A private handle, or null when the parameters are rejected or memory runs
// out. Release it with its clear slot, then free.
_SpellChecker* CreateNewSpellCheckerHandle(int32_t initialCapacity,
                                           int32_t maxDictionaryEditDistance,
                                           int32_t prefixLength);

}  // extern "C"
