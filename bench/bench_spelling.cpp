// Spelling index: building from the wamerican word list, lookups of
// misspellings, and the life of one page handle as the engine uses it.
// Needs /usr/share/dict/american-english (Debian package wamerican).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "spelling/spelling.h"

namespace {

const char kWordList[] = "/usr/share/dict/american-english";

// Read once on first use; a missing file leaves the vector empty, which each benchmark checks so
// it can skip instead of building an empty index.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::ifstream in(kWordList);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }();
  return words;
}

// Every word goes in with count 1 through one staging store of 16384, then one commit makes the
// staged entries part of the index.
std::unique_ptr<veltrio::SymSpell> Build(int32_t maxDistance, int32_t prefixLength) {
  const auto& words = Words();
  auto index = std::make_unique<veltrio::SymSpell>(static_cast<int32_t>(words.size()),
                                                   maxDistance, prefixLength, 1, 5);
  veltrio::SuggestionStage stage(16384);
  for (const std::string& w : words) index->CreateDictionaryEntry(w, 1, &stage);
  index->CommitStaged(&stage);
  return index;
}

// (a) every word of the list through one staging store, then one commit.
void BM_BuildIndex(benchmark::State& state) {
  if (Words().empty()) {
    state.SkipWithError("word list missing (install wamerican)");
    return;
  }
  // The two argument sets, {2, 3} and {2, 7}, keep the edit distance and compare two prefix
  // lengths.
  const auto maxDistance = static_cast<int32_t>(state.range(0));
  const auto prefixLength = static_cast<int32_t>(state.range(1));
  int32_t entries = 0;
  for (auto _ : state) {
    auto index = Build(maxDistance, prefixLength);
    entries = index->EntryCount();
    // Destroying the index is left out of the timing, so each iteration measures the build alone.
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
  state.counters["words"] = static_cast<double>(Words().size());
  // Taken from the index built in the last iteration; every iteration builds the same index from
  // the same words.
  state.counters["deleteHashes"] = entries;
}
BENCHMARK(BM_BuildIndex)->Args({2, 3})->Args({2, 7})->Unit(benchmark::kMillisecond);

// 10,000 misspellings: one random edit (insert, delete, substitute, exchange)
// of a random dictionary word, from a fixed seed.
const std::vector<std::string>& Misspellings() {
  // The fixed seed gives the same 10,000 queries in every run, so results of different arguments
  // and runs compare.
  static const std::vector<std::string> queries = [] {
    const auto& words = Words();
    std::vector<std::string> out;
    // Returns before the range 0 to words.size() - 1 could wrap on an empty list.
    if (words.empty()) return out;
    std::mt19937 rng(20240611);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<size_t> pickWord(0, words.size() - 1);
    std::uniform_int_distribution<size_t> pickLetter(0, letters.size() - 1);
    while (out.size() < 10000) {
      std::string s = words[pickWord(rng)];
      // Words() skips empty lines, so s has at least one letter and the position range is valid.
      const size_t pos = std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        // Insertion at pos puts the letter before the chosen character, never after the last one.
        case 0: s.insert(pos, 1, letters[pickLetter(rng)]); break;
        // A one-letter word is not shortened, and an exchange at the last position does nothing,
        // so some queries are the dictionary word unchanged: "a" picked for deletion stays "a".
        case 1: if (s.size() > 1) s.erase(pos, 1); break;
        case 2: s[pos] = letters[pickLetter(rng)]; break;
        default: if (pos + 1 < s.size()) std::swap(s[pos], s[pos + 1]); break;
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return queries;
}

// (b) one lookup per iteration, cycling through the misspellings.
void BM_Lookup(benchmark::State& state) {
  if (Words().empty()) {
    state.SkipWithError("word list missing (install wamerican)");
    return;
  }
  // Built once on first entry, outside the timed loop, and shared by all four argument sets; its
  // maximum distance of 2 covers both lookup distances.
  static const auto index = Build(2, 7);
  const auto& queries = Misspellings();
  const auto distance = static_cast<int32_t>(state.range(0));
  const auto verbosity = static_cast<veltrio::Verbosity>(state.range(1));
  size_t i = 0;
  size_t found = 0;
  for (auto _ : state) {
    auto result = index->Lookup(queries[i], verbosity, distance);
    found += result.size();
    benchmark::DoNotOptimize(result.data());
    // Wraps back to the first query after 10,000 iterations.
    if (++i == queries.size()) i = 0;
  }
  // Average number of suggestions per lookup; with Top verbosity this is at most one, with All it
  // counts every suggestion within the distance.
  state.counters["suggestionsPerLookup"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Lookup)
    ->ArgNames({"distance", "verbosity"})
    ->Args({1, static_cast<int>(veltrio::Verbosity::All)})
    ->Args({1, static_cast<int>(veltrio::Verbosity::Top)})
    ->Args({2, static_cast<int>(veltrio::Verbosity::All)})
    ->Args({2, static_cast<int>(veltrio::Verbosity::Top)})
    ->Unit(benchmark::kMicrosecond);

// (c) a page handle: create, add 40 lines, commit, search 10 keys, clear.
void BM_PageHandle(benchmark::State& state) {
  // Forty card lines covering several kinds of card.
  static const char* const kLines[40] = {
      "GOVERNMENT OF INDIA", "INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER CARD",
      "NAME", "RAHUL KUMAR SHARMA", "FATHER'S NAME", "SURESH KUMAR SHARMA",
      "DATE OF BIRTH", "01/01/1990", "SIGNATURE", "ABCDE1234F", "ADDRESS",
      "HOUSE NO 12, MG ROAD", "BANGALORE 560001", "KARNATAKA", "ISSUE DATE",
      "15/08/2015", "VALID UPTO", "14/08/2035", "ELECTION COMMISSION OF INDIA",
      "IDENTITY CARD", "ELECTOR'S NAME", "SEX", "MALE", "AGE AS ON 1.1.2015",
      "UNIQUE IDENTIFICATION AUTHORITY OF INDIA", "AADHAAR", "1234 5678 9012",
      "MERA AADHAAR MERI PEHCHAN", "ENROLMENT NO", "VID", "9123 4567 8901 2345",
      "DOWNLOAD DATE", "PLACE OF BIRTH", "NATIONALITY", "INDIAN", "PASSPORT NO",
      "REPUBLIC OF INDIA", "TYPE P", "COUNTRY CODE IND"};
  // Some keys differ from the lines on purpose, such as "FATHERS NAME" without the apostrophe and
  // "DATE OF BIRT" with a letter missing.
  static const char* const kKeys[10] = {
      "NAME", "DATE OF BIRTH", "FATHERS NAME", "ADDRESS", "SIGNATURE",
      "DATE OF BIRT", "PERMANENT ACCOUNT NUMBER", "VALID UPTO", "SEX", "NATIONALITY"};
  int64_t results = 0;
  // The order per iteration is add every line, commit, search each key, free each result, clear,
  // then free the handle itself.
  for (auto _ : state) {
    _SpellChecker* h = CreateNewSpellCheckerHandle(0, 1, 0);
    for (const char* line : kLines) h->add(h, line);
    h->commit(h);
    for (const char* key : kKeys) {
      int32_t count = 0;
      _search_result** found = h->search(h, key, &count);
      results += count;
      // Each search result is handed back with its count before the next search.
      h->free_result(h, found, count);
    }
    h->clear(h);
    free(h);
  }
  // Keeps the summed result counts alive so the searches are not optimised away.
  benchmark::DoNotOptimize(results);
}
BENCHMARK(BM_PageHandle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
