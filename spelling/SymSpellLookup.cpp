/*
 * Finds dictionary words within an edit distance of the input by symmetric deletes: the input's
 * prefix and its deletes, generated breadth-first, are hashed and looked up in the delete table,
 * and each word listed there is filtered by length, prefix and tail before a bounded edit distance
 * is computed. Except with Verbosity::All, the bound shrinks to the distance of the best
 * suggestion so far, so later candidates and deeper deletes are cut off. The working sets are
 * thread_local, so a lookup on one thread reuses the storage of that thread's previous lookup.
 * Suggestions are sorted before they are returned.
 */
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "spelling/EditDistance.h"
#include "spelling/SymSpell.h"

namespace veltrio {

namespace {

// Clamped to INT32_MAX so that later int32 arithmetic on lengths (differences, sums with the
// distance) stays in range even for a huge view.
int32_t Len(std::string_view s) {
  return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
}

// Working sets of one lookup, kept per thread so that a lookup does not
// allocate them afresh.
struct LookupScratch {
  // The candidate queue, walked by position while new deletes are appended to it, so one set
  // serves as both the queue and its storage.
  detail::TextSet candidates;
  detail::TextViewSet consideredSuggestions;
  // Parallel to candidates, one hash per entry; it lags behind while a new level is being appended
  // and is caught up a whole level at a time.
  std::vector<int32_t> hashes;
  std::string candidate;
  std::string shorter;
};

}  // namespace

// Uses the dictionary's own maximum distance and adds no not-found item.
std::vector<SuggestItem> SymSpell::Lookup(std::string_view input, Verbosity verbosity) const {
  return Lookup(input, verbosity, maxDictionaryEditDistance, false);
}

std::vector<SuggestItem> SymSpell::Lookup(std::string_view input, Verbosity verbosity,
                                          int32_t maxEditDistance) const {
  return Lookup(input, verbosity, maxEditDistance, false);
}

std::vector<SuggestItem> SymSpell::Lookup(std::string_view input, Verbosity verbosity,
                                          int32_t maxEditDistance, bool includeNotFound) const {
  // Requests beyond maxDictionaryEditDistance throw invalid_argument before any search is made.
  if (maxEditDistance > maxDictionaryEditDistance) throw std::invalid_argument("maxEditDistance");

  std::vector<SuggestItem> suggestions;
  const int32_t n = Len(input);
  const bool all = verbosity == Verbosity::All;

  auto search = [&] {
    // An input longer than maxLength by more than the allowed edits cannot match; the sum is taken
    // in 64 bits. For example, n = 20 with maxEditDistance = 2 and maxLength = 15 gives 18 > 15,
    // so nothing is searched.
    if (static_cast<int64_t>(n) - maxEditDistance > maxLength) return;

    const int32_t p = std::min(n, prefixLength);
    const std::string_view inputPrefix = input.substr(0, static_cast<size_t>(p));
    if (deletes && maxEditDistance != 0) deletes->Prefetch(GetstringHash(inputPrefix));
    // An exact match has distance 0; outside All nothing can beat it, so the search ends here.
    if (auto exact = words.find(input); exact != words.end()) {
      suggestions.emplace_back(std::string(input), 0, exact->second);
      if (!all) return;
    }
    if (maxEditDistance == 0) return;

    // The candidate list: the input prefix, then every delete considered, in
    // the order they were generated (breadth-first, so lengthDiff grows).
    thread_local LookupScratch scratch;
    detail::TextSet& candidates = scratch.candidates;
    detail::TextViewSet& consideredSuggestions = scratch.consideredSuggestions;  // table words
    candidates.Clear();
    consideredSuggestions.Clear();
    // Starts at the requested distance. Outside All it drops to the distance of the best
    // suggestion so far, which prunes both candidates and suggestions.
    int32_t bound = maxEditDistance;
    candidates.Insert(inputPrefix);
    EditDistance distanceComparer(distanceAlgorithm);

    std::string& candidate = scratch.candidate;
    std::string& shorter = scratch.shorter;
    // Hashes of the candidates, computed a whole level (one lengthDiff) at a
    // time so that the table slots of the level can be fetched together.
    std::vector<int32_t>& hashes = scratch.hashes;
    hashes.clear();
    for (size_t cursor = 0; cursor < candidates.Size(); ++cursor) {
      // When the cursor reaches the first unhashed candidate, every candidate queued since then
      // (one whole level) is hashed and its slot prefetched, so the table reads of that level
      // overlap.
      if (cursor == hashes.size()) {
        for (size_t i = cursor; i < candidates.Size(); ++i) {
          hashes.push_back(GetstringHash(candidates[i]));
          if (deletes) deletes->Prefetch(hashes.back());
        }
      }
      candidate = candidates[cursor];
      const int32_t k = Len(candidate);
      // The number of bytes deleted from the prefix so far. Candidates come breadth-first, so once
      // this passes bound every later candidate does too, and the loop can stop.
      const int32_t lengthDiff = p - k;
      if (lengthDiff > bound) {
        if (all) continue;
        break;
      }

      if (deletes) {
        const DeleteTable::List list = deletes->Find(hashes[cursor]);
        // Fetches the next candidate's list while this one is scanned.
        if (cursor + 1 < hashes.size()) deletes->PrefetchList(hashes[cursor + 1]);
        size_t ahead = 0;  // ask for the first listed words together
        for (auto it = list.begin(); it != list.end() && ahead < 16; ++it, ++ahead)
          __builtin_prefetch(*it);
        for (const DeleteTable::Word* entry : list) {
          if (entry->second < 0) continue;  // not a word of this dictionary
          const std::string& s = entry->first;
          const int32_t m = Len(s);
          // The input itself was already handled by the exact-match check.
          if (s == input) continue;
          // Too far apart in length, or a word that only shares the hash.
          if (std::abs(m - n) > bound || m < k || (m == k && s != candidate)) continue;
          const int32_t sp = std::min(m, prefixLength);
          // sp is the word's own prefix length; when it is longer than the input's, sp - k deletes
          // are needed to turn it into the candidate, and more than bound is too far.
          if (sp > p && sp - k > bound) continue;

          int32_t d;
          // The delete is empty, so max(n, m) is taken as the distance; for example, input "ab"
          // with word "c" gives 2. The word is marked considered even when it is too far.
          if (k == 0) {
            d = std::max(n, m);
            const bool fresh = consideredSuggestions.Insert(s);
            if (d > bound || !fresh) continue;
          } else if (m == 1) {
            // A one-byte word is n - 1 edits away when the input holds its byte, otherwise n; for
            // example, input "cat" with word "a" gives 2.
            d = input.find(s[0]) == std::string_view::npos ? n : n - 1;
            const bool fresh = consideredSuggestions.Insert(s);
            if (d > bound || !fresh) continue;
          } else {
            if (prefixLength - maxEditDistance == k) {
              // Beyond the prefix both texts must end alike, but for one
              // exchange of adjacent bytes at the prefix's edge.
              const int32_t q = std::min(n, m) - prefixLength;
              if (q >= 1) {
                const auto tail = static_cast<size_t>(q - 1);
                const std::string_view word(s);
                if (input.substr(input.size() - tail) != word.substr(word.size() - tail)) continue;
                const char a = input[n - q];
                const char b = s[m - q];
                if (a != b && !(input[n - q - 1] == b && a == s[m - q - 1])) continue;
              }
            }
            // Outside All, a word whose prefix does not hold the delete's bytes in order is
            // dropped before the costlier distance is computed.
            if (!all && !DeleteInSuggestionPrefix(candidate, k, s, m)) continue;
            if (!consideredSuggestions.Insert(s)) continue;
            // Compare is given bound as its limit; negative results are discarded on the next
            // line.
            d = distanceComparer.Compare(input, s, bound);
            if (d < 0) continue;
          }
          if (d > bound) continue;

          SuggestItem item(s, d, entry->second);
          if (!suggestions.empty()) {
            // Top keeps a single item: a strictly closer word, or one at the same distance with a
            // higher count, replaces it.
            if (verbosity == Verbosity::Top) {
              if (d < bound || item.count > suggestions[0].count) {
                suggestions[0] = std::move(item);
                bound = d;
              }
              continue;
            }
            if (verbosity == Verbosity::Closest) {
              // Closest keeps only the smallest distance: for example, with ("cat", 2) held, a
              // word at distance 1 clears the list and bound becomes 1.
              if (d < bound) suggestions.clear();
              bound = d;
            }
            suggestions.push_back(std::move(item));
          } else {
            if (!all) bound = d;
            suggestions.push_back(std::move(item));
          }
        }
      }

      // New deletes come only from candidates inside the prefix that are below maxEditDistance;
      // outside All, none are made once lengthDiff reaches bound, since they would lie deeper
      // still.
      if (lengthDiff < maxEditDistance && k <= prefixLength) {
        if (!all && lengthDiff >= bound) continue;
        // Each one-byte delete is queued; for example, "abc" gives "bc", "ac" and "ab".
        for (int32_t i = 0; i < k; ++i) {
          shorter.assign(candidate, 0, static_cast<size_t>(i));
          shorter.append(candidate, static_cast<size_t>(i) + 1, std::string::npos);
          candidates.Insert(shorter);
        }
      }
    }
    // Ordered by SuggestItem's own comparison.
    if (suggestions.size() > 1) std::sort(suggestions.begin(), suggestions.end());
  };
  search();

  if (includeNotFound && suggestions.empty())
    suggestions.emplace_back(std::string(input), maxEditDistance + 1, 0);
  return suggestions;
}

// Each byte of the delete is searched for in the first min(suggestionLen, prefixLength) bytes of
// the suggestion, starting from where the previous byte was found, so the order of the bytes
// counts. For example, "ac" against "abc" finds a at 0 and c at 2 and gives true; "ca" finds c at
// 2, then finds no a from 2 onward and gives false. Both lengths are clamped to their texts so
// that the indexing stays in range, and an empty delete always gives true.
bool SymSpell::DeleteInSuggestionPrefix(std::string_view deleteText, int32_t deleteLen,
                                        std::string_view suggestion,
                                        int32_t suggestionLen) const {
  deleteLen = std::clamp(deleteLen, 0, Len(deleteText));
  suggestionLen = std::clamp(suggestionLen, 0, Len(suggestion));
  if (deleteLen == 0) return true;
  const int32_t limit = std::min(suggestionLen, prefixLength);
  int32_t j = 0;
  for (int32_t i = 0; i < deleteLen; ++i) {
    const char b = deleteText[i];
    while (j < limit && suggestion[j] != b) ++j;
    if (j == limit) return false;
  }
  return true;
}

}  // namespace veltrio
