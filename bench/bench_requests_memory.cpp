// Memory over many requests: 1,000 extractions of one recognised document,
// 1,000 new documents over the sample cards with their recognised text
// replayed, and 100 new documents recognised for real. Reports the resident
// set and the heap in use before and after each run.
//
//   VELTRIO_BENCH_CARDS=<folder with truth.json> bench_requests_memory
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "end_to_end_support.h"

namespace {

// Filled once in main before any benchmark is registered; loadSampleCards throws rather than
// return nothing, so the benchmarks can index it with front() and a modulo without checking for
// empty.
std::vector<bench::SampleCard> cards;
// One map shared by every ReplayRecognizer the factory makes, keyed by the pixel hash of each card
// image; main fills it before the benchmarks run, so a replayed document finds its text without
// recognising again.
auto recorded = std::make_shared<std::map<size_t, veltrio::RecognizedText>>();

// One summary line per run, kept so the figures can be printed as a table after all runs end.
struct Row {
  std::string name;
  bench::Memory before, after;
};
std::vector<Row> rows;

// Publishes the figures as benchmark counters and also keeps them in rows; memoryNow trims free
// heap pages first, so the after figure is not inflated by freed blocks.
void report(benchmark::State& state, const char* name, const bench::Memory& before) {
  const bench::Memory after = bench::memoryNow();
  state.counters["rss_before_kB"] = before.rssKb;
  state.counters["rss_after_kB"] = after.rssKb;
  state.counters["heap_before_kB"] = before.heapKb;
  state.counters["heap_after_kB"] = after.heapKb;
  rows.push_back({name, before, after});
}

void sameDocument(benchmark::State& state) {
  auto document = veltrio::AiDocument::create(nullptr, cards.front().path);
  // The first extraction does the recognition and the second repeats it on the warm document, so
  // the before figure is taken once both have allocated what they need.
  bench::extract(*document);  // recognises
  bench::extract(*document);
  const bench::Memory before = bench::memoryNow();
  for (auto _ : state) benchmark::DoNotOptimize(bench::extract(*document).size());
  report(state, "SameDocument", before);
}

// With replay on, each new document gets its text from the recorded map; with it off, the
// installed factory is left as it is and every document is recognised.
void differentDocuments(benchmark::State& state, const char* name, bool replay) {
  if (replay) {
    veltrio::setTextRecognizerFactory(
        [] { return std::make_unique<bench::ReplayRecognizer>(recorded); });
  }
  size_t next = 0;
  const bench::Memory before = bench::memoryNow();
  for (auto _ : state) {
    // The modulo cycles through the cards; with 3 cards, documents 0 to 5 open cards 0, 1, 2, 0,
    // 1, 2.
    auto document = veltrio::AiDocument::create(nullptr, cards[next++ % cards.size()].path);
    if (bench::extract(*document).empty()) state.SkipWithError("empty answer");
  }
  report(state, name, before);
  // Hands an empty factory back after either mode, so the next run starts from the same setting.
  veltrio::setTextRecognizerFactory({});
}

}  // namespace

int main(int argc, char** argv) {
  // An explicitly set platform is kept; otherwise offscreen lets QApplication start with no
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  try {
    cards = bench::loadSampleCards(bench::sampleCardFolder());
    // Start the engine and record what the recognizer reads on each card.
    for (const auto& card : cards) {
      // Opens and extracts each card once, so the engine has started and each card has been
      // recognised before any measurement.
      bench::extract(*veltrio::AiDocument::create(nullptr, card.path));
      const auto image = veltrio::Image::fromFile(QString::fromStdString(card.path));
      // Records the text under the fingerprint of the image as read from the file, the same pixels
      // ReplayRecognizer will hash when a document hands it that card.
      if (auto text = bench::recognize(*image)) {
        (*recorded)[bench::ReplayRecognizer::fingerprint(*image)] = std::move(*text);
      }
    }
  } catch (const std::exception& error) {
    // A missing truth.json or a folder with no card ends the program here, before any benchmark is
    // registered.
    std::fprintf(stderr, "bench_requests_memory: %s\n", error.what());
    return 1;
  }

  // Fixed iteration counts make the before and after figures of each run cover a known number of
  // requests: 1,000 extractions, 1,000 replayed documents, 100 recognised ones.
  benchmark::RegisterBenchmark("SameDocument", sameDocument)->Iterations(1000);
  for (auto [name, replay, count] : {std::tuple{"DifferentDocuments/replayed", true, 1000},
                                     std::tuple{"DifferentDocuments/recognised", false, 100}}) {
    benchmark::RegisterBenchmark(name, differentDocuments, name, replay)->Iterations(count);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-32s %14s %14s %15s %15s\n", "requests", "RSS before kB", "RSS after kB",
              "heap before kB", "heap after kB");
  // One row per finished run, in the order the runs ended.
  for (const Row& row : rows) {
    std::printf("%-32s %14ld %14ld %15ld %15ld\n", row.name.c_str(), row.before.rssKb,
                row.after.rssKb, row.before.heapKb, row.after.heapKb);
  }
  return 0;
}
