// Spelling lookups of arbitrary words over a fixed small dictionary: the
// index's Lookup with every verbosity and distances 0 to 2 (two prefix
// lengths), and the search operations of a spell-checker handle. Input: one
// byte of choices, then the word. One choice also builds a private handle
// from the word's lines and searches it for each of them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "spelling/EditDistance.h"
#include "spelling/SpellChecker.h"
#include "spelling/SuggestionStage.h"
#include "spelling/SymSpell.h"

using namespace veltrio;

namespace {

// Upper-case words as the engine adds them: short ones, shared prefixes,
// words longer than either prefix length, one with a blank and one with
// bytes above 0x7F.
const char* const kWords[] = {
    "A",          "AB",          "PAN",          "PAM",           "PAX",
    "NAME",       "NAMES",       "MANE",         "DOB",           "DATE",
    "DATE OF BIRTH", "BIRTH",    "FATHER",       "FATHERS NAME",  "MALE",
    "FEMALE",     "AADHAAR",     "ADDRESS",      "INCOME",        "INCOME TAX DEPARTMENT",
    "GOVERNMENT", "GOVT",        "INDIA",        "SIGNATURE",     "PERMANENT",
    "ACCOUNT",    "NUMBER",      "LICENCE",      "LICENSE",       "VALID",
    "VALID TILL", "TILL",        "XYZ",          "ZZZZZZZZZZZZ",  "\xC3\x89TAT",
};

// The dictionaries checked by each input, built once: two indexes and a handle over the same
// words.
struct Dictionary {
  std::unique_ptr<SymSpell> shortPrefix;  // prefix 3, as the handles
  std::unique_ptr<SymSpell> longPrefix;   // prefix 7
  _SpellChecker* handle = nullptr;
  // Expected frequency of each word; both indexes are built in the same order, so they agree on
  // these values.
  std::map<std::string, int64_t> counts;
};

// Word i is added 1 + i % 4 times, so counts cycle 1, 2, 3, 4: the first five words get 1, 2, 3, 4
// and 1. All entries are staged, then committed at once.
std::unique_ptr<SymSpell> build(int32_t prefixLength, std::map<std::string, int64_t>& counts) {
  auto index = std::make_unique<SymSpell>(64, 2, prefixLength, 1, 5);
  SuggestionStage stage(16384);
  int i = 0;
  for (const char* w : kWords) {
    const int64_t n = 1 + (i++ % 4);
    for (int64_t k = 0; k < n; ++k) index->CreateDictionaryEntry(w, 1, &stage);
    counts[w] = n;
  }
  index->CommitStaged(&stage);
  return index;
}

// Built on first use and kept for the process; the handle gets the same words, committed once.
Dictionary& dictionary() {
  static Dictionary* d = [] {
    auto* made = new Dictionary;
    made->shortPrefix = build(3, made->counts);
    made->longPrefix = build(7, made->counts);
    made->handle = CreateNewSpellCheckerHandle(64, 2, 3);
    for (const char* w : kWords) made->handle->add(made->handle, w);
    made->handle->commit(made->handle);
    return made;
  }();
  return *d;
}

// What every lookup answer must satisfy.
void checkLookup(const std::vector<SuggestItem>& items, std::string_view input,
                 Verbosity verbosity, int32_t maxDistance, bool includeNotFound) {
  const Dictionary& d = dictionary();
  // No word has a count of 0, since every count is at least 1, so a single zero-count item can
  // only be the not-found entry.
  if (items.size() == 1 && items[0].count == 0) {
    // The not-found entry.
    FUZZ_CHECK(includeNotFound);
    FUZZ_CHECK(items[0].term == input);
    FUZZ_CHECK(items[0].distance == maxDistance + 1);
    return;
  }
  if (verbosity == Verbosity::Top) FUZZ_CHECK(items.size() <= 1);
  // An exact dictionary word must come first with distance 0 and its own count, and only All may
  // return other words after it.
  const auto exact = d.counts.find(std::string(input));
  if (exact != d.counts.end()) {
    FUZZ_CHECK(!items.empty());
    FUZZ_CHECK(items[0].term == input && items[0].distance == 0 &&
               items[0].count == exact->second);
    if (verbosity != Verbosity::All) FUZZ_CHECK(items.size() == 1);
  }
  std::set<std::string> seen;
  DamerauOSA osa;
  // Every item must name a dictionary word with its true count, lie within the distance limit, not
  // undercut the true distance, appear once, and follow the order of SuggestItem's operator<.
  for (size_t i = 0; i < items.size(); ++i) {
    const SuggestItem& item = items[i];
    const auto word = d.counts.find(item.term);
    FUZZ_CHECK(word != d.counts.end());
    FUZZ_CHECK(item.count == word->second);
    FUZZ_CHECK(item.distance >= 0 && item.distance <= maxDistance);
    // A reported distance never undercuts the true one.
    FUZZ_CHECK(item.distance >= static_cast<int32_t>(osa.Distance(input, item.term)));
    FUZZ_CHECK(seen.insert(item.term).second);
    if (i > 0) FUZZ_CHECK(items[i - 1] < item);
    // Closest returns only items at the best distance found.
    if (verbosity == Verbosity::Closest) FUZZ_CHECK(item.distance == items[0].distance);
  }
}

// A null result is allowed only for an exact search without the not-found entry, and then the
// count must be 0.
void checkHandleResults(_SpellChecker* handle, _search_result** results, int32_t count,
                        const std::string& word, bool exact, bool includeNotFound) {
  if (results == nullptr) {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(exact && !includeNotFound);
    return;
  }
  FUZZ_CHECK(count >= 1);
  if (exact) FUZZ_CHECK(count == 1);
  for (int32_t i = 0; i < count; ++i) {
    FUZZ_CHECK(results[i] != nullptr && results[i]->term != nullptr);
    FUZZ_CHECK(results[i]->distance >= 0 && results[i]->distance <= 2);
    // A distance of 2 is allowed only on a lone zero-count item that echoes the word.
    if (results[i]->distance == 2) {
      FUZZ_CHECK(count == 1 && results[i]->count == 0 && word == results[i]->term);
    }
  }
  // Every non-null result is freed through the handle that produced it.
  handle->free_result(handle, results, count);
}

}  // namespace

// Input: bit 7 of the first byte picks the index, bit 6 the not-found entry, bit 5 the
// private-handle test, and bits 4, 1 and 0 its settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Dictionary& d = dictionary();
  fuzz::Input in(data, size);
  const uint8_t choice = in.byte();
  const std::string word = in.rest();

  const SymSpell& index = (choice & 0x80) ? *d.longPrefix : *d.shortPrefix;
  const bool includeNotFound = (choice & 0x40) != 0;
  // All nine pairs of verbosity 0 to 2 and distance 0 to 2 are checked against the same word.
  for (int32_t verbosity = 0; verbosity <= 2; ++verbosity) {
    for (int32_t distance = 0; distance <= 2; ++distance) {
      const auto v = static_cast<Verbosity>(verbosity);
      checkLookup(index.Lookup(word, v, distance, includeNotFound), word, v, distance,
                  includeNotFound);
    }
  }

  // The handle works on NUL-terminated words.
  const std::string cword = word.c_str();
  int32_t count = -1;
  // A plain search is checked as one that may return the not-found entry.
  _search_result** results = d.handle->search(d.handle, cword.c_str(), &count);
  checkHandleResults(d.handle, results, count, cword, false, true);
  // Exact search both without and with the not-found entry.
  for (bool withNotFound : {false, true}) {
    count = -1;
    results = d.handle->search_Exact(d.handle, cword.c_str(), &count, withNotFound);
    checkHandleResults(d.handle, results, count, cword, true, withNotFound);
  }

  // The word is split at line feeds into at most 64 words (empty or repeated ones included), added
  // to a handle whose last two arguments are 1 or 2 and 3 or 5 depending on bits 0 and 1.
  if (choice & 0x20) {
    std::vector<std::string> lines;
    fuzz::Input words(reinterpret_cast<const uint8_t*>(cword.data()), cword.size());
    while (!words.empty() && lines.size() < 64) lines.push_back(words.until('\n'));
    _SpellChecker* own = CreateNewSpellCheckerHandle(16, 1 + (choice & 1), 3 + (choice & 2));
    FUZZ_CHECK(own != nullptr);
    for (const std::string& w : lines) own->add(own, w.c_str());
    // With bit 4 clear, nothing is committed and the added words must still be found.
    if (choice & 0x10) own->commit(own);
    for (const std::string& w : lines) {
      count = -1;
      results = own->search_Exact(own, w.c_str(), &count, false);
      // Every added word is found as itself.
      FUZZ_CHECK(results != nullptr && count == 1 && w == results[0]->term &&
                 results[0]->distance == 0);
      own->free_result(own, results, count);
      count = -1;
      results = own->search(own, w.c_str(), &count);
      checkHandleResults(own, results, count, w, false, true);
    }
    // The handle is emptied by clear, and the handle itself is then released with std::free.
    own->clear(own);
    std::free(own);
  }
  return 0;
}
