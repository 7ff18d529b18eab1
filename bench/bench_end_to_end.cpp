// Photo to JSON answer through the whole front end, per sample kind, with the
// recognizer's model already loaded; the recognition and the engine pass on
// their own; and the first document's start-up, in a fresh process each time.
// Closes with a table of medians and the engine's share of the whole.
//
//   VELTRIO_BENCH_CARDS=<folder with truth.json> bench_end_to_end
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "end_to_end_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<double>> timesOf;  // benchmark name -> seconds per iteration

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void record(benchmark::State& state, const std::string& name, double seconds) {
  state.SetIterationTime(seconds);
  timesOf[name].push_back(seconds);
}

// A new document of the card, then KYCExtract to its answer.
void photoToJson(benchmark::State& state, const std::string& name, const bench::SampleCard& card) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto document = veltrio::AiDocument::create(nullptr, card.path);
    const std::string json = bench::extract(*document);
    record(state, name, since(start));
    if (json.empty()) state.SkipWithError("empty answer");
  }
}

// The recognizer alone, on the image as KYCExtract hands it.
void recognition(benchmark::State& state, const std::string& name, const bench::SampleCard& card) {
  const auto image = veltrio::Image::fromFile(QString::fromStdString(card.path));
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto text = bench::recognize(*image);
    record(state, name, since(start));
    if (!text) state.SkipWithError("no text");
  }
}

// KYCExtract on a document that has recognised: the engine pass and the JSON.
void enginePass(benchmark::State& state, const std::string& name, const bench::SampleCard& card) {
  auto document = veltrio::AiDocument::create(nullptr, card.path);
  bench::extract(*document);
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string json = bench::extract(*document);
    record(state, name, since(start));
    benchmark::DoNotOptimize(json.data());
  }
}

// The first document of a process: assets read, engine started. Each
// iteration runs this program anew and reads back the time it measured.
void firstDocument(benchmark::State& state, const std::string& name, const std::string& path) {
  for (auto _ : state) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--first-document", QString::fromStdString(path)});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
      state.SkipWithError("the child process failed");
      break;
    }
    record(state, name, child.readAllStandardOutput().trimmed().toDouble());
  }
}

int firstDocumentChild(const char* path) {
  int argc = 1;
  char arg0[] = "bench_end_to_end";
  char* argv[] = {arg0, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = Clock::now();
  try {
    veltrio::AiDocument::create(nullptr, path);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("%.9f\n", since(start));
  return 0;
}

double medianMs(const std::string& name) { return bench::median(timesOf[name]) * 1000; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--first-document") return firstDocumentChild(argv[2]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  std::vector<bench::SampleCard> cards;
  try {
    cards = bench::loadSampleCards(bench::sampleCardFolder());
    // Start the engine, and load the recognizer's model on every worker.
    for (const auto& card : cards) bench::extract(*veltrio::AiDocument::create(nullptr, card.path));
    std::vector<std::unique_ptr<veltrio::TextRecognizer>> warm;
    int pending = 0;
    const auto image = veltrio::Image::fromFile(QString::fromStdString(cards.front().path));
    for (int i = 0; i < QThread::idealThreadCount(); ++i) {
      warm.push_back(veltrio::makeTextRecognizer());
      ++pending;
      warm.back()->process(*image, image->orientation(), [&](auto, auto) { --pending; });
    }
    bench::runUntil([&] { return pending == 0; });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_end_to_end: %s\n", error.what());
    return 1;
  }

  for (const auto& card : cards) {
    for (auto [prefix, run, iterations] : {std::tuple{"PhotoToJson/", &photoToJson, 10},
                                           std::tuple{"Recognition/", &recognition, 10},
                                           std::tuple{"EnginePass/", &enginePass, 0}}) {
      const std::string name = prefix + card.kind;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), run, name, card);
      b->UseManualTime()->Unit(benchmark::kMillisecond);
      if (iterations > 0) b->Iterations(iterations);
    }
  }
  benchmark::RegisterBenchmark("FirstDocumentStartUp", firstDocument, "FirstDocumentStartUp",
                               cards.front().path)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nMedians (ms)\n%-22s %12s %12s %12s %13s\n", "kind", "photo->JSON", "recognition",
              "engine pass", "engine share");
  for (const auto& card : cards) {
    const double whole = medianMs("PhotoToJson/" + card.kind);
    const double engine = medianMs("EnginePass/" + card.kind);
    if (whole <= 0) continue;
    std::printf("%-22s %12.1f %12.1f %12.3f %12.2f%%\n", card.kind.c_str(), whole,
                medianMs("Recognition/" + card.kind), engine, 100 * engine / whole);
  }
  if (!timesOf["FirstDocumentStartUp"].empty()) {
    std::printf("first document start-up: %.1f ms\n", medianMs("FirstDocumentStartUp"));
  }
  return 0;
}
