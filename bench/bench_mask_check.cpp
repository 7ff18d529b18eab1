// What the check of an automatic mask adds: the first read of a sample card,
// and the check's read (Otsu, sparse text, small print enlarged) of the same
// card once its number lines are filled. Then the whole of `extract` against
// the whole automatic mask (up to its answer, nothing written) on the sample
// card and on pages that repeat the number in small print, FreeSans at 10 px
// (read by the first read) and at 8 px (found only by the check, so the band
// of the further fill is read once more); mask should stay within 2.5 times
// extract. Closes with a table of medians and that ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/AadhaarNumberSearch.h"
#include "VeltrioSDK/Config.h"
#include "../tests/support/small_print_card.h"
#include "end_to_end_support.h"
#include "platform/TextRecognizer.h"

namespace {

using veltrio::Image;
using Clock = std::chrono::steady_clock;

const char* kSampleCard = VELTRIO_SOURCE_DIR "/examples/cards/aadhaar_front.jpg";

const Image& card() {
  static const Image page = [] {
    auto loaded = Image::fromFile(kSampleCard);
    return loaded ? loaded->fixedOrientation() : Image();
  }();
  return page;
}

std::optional<veltrio::RecognizedText> read(veltrio::TextRecognizer& recognizer,
                                            const Image& image) {
  std::optional<veltrio::RecognizedText> text;
  bool done = false;
  recognizer.process(image, std::nullopt,
                     [&](std::optional<veltrio::RecognizedText> t, std::optional<std::string>) {
                       text = std::move(t);
                       done = true;
                     });
  QDeadlineTimer deadline(120000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return text;
}

// The card with the lines of the first read that hold a number filled.
const Image& maskedCard() {
  static const Image page = [] {
    auto recognizer = veltrio::makeTextRecognizer();
    auto text = read(*recognizer, card());
    if (!text) return Image();
    std::vector<QRectF> rects;
    for (const auto& line : veltrio::findReadableNumberLines(*text)) rects.push_back(line.frame);
    auto filled = veltrio::fillRects(card().bitmap(), card().scale(), rects,
                                     veltrio::Config::AadhaarMasking::MaskColor);
    return filled ? Image(*filled) : Image();
  }();
  return page;
}

void BM_FirstRead(benchmark::State& state) {
  if (card().isNull()) return state.SkipWithError("no sample card");
  for (auto _ : state) {
    auto recognizer = veltrio::makeTextRecognizer();
    if (!read(*recognizer, card())) state.SkipWithError("no text");
  }
}

void BM_CheckRead(benchmark::State& state) {
  if (maskedCard().isNull()) return state.SkipWithError("no masked card");
  for (auto _ : state) {
    auto recognizer = veltrio::makeCheckingRecognizer();
    auto text = read(*recognizer, maskedCard());
    if (!text) state.SkipWithError("no text");
    if (text && !veltrio::findReadableNumberLines(*text).empty())
      state.SetLabel("number still read");
  }
}

BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_CheckRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// A 1000 x 630 page: the number large, then again in a small FreeSans line.
// Empty when FreeSans is not installed.
std::string smallPrintCard(int pixels) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QString("small-print-%1.png").arg(pixels));
  if (QFile::exists(path)) return path.toStdString();
  QFont font("FreeSans");
  if (QFontInfo(font).family() != "FreeSans") return {};
  const QImage page = veltrio_test::smallPrintCard(font, pixels);
  return page.save(path) ? path.toStdString() : std::string();
}

// Benchmark name -> seconds per iteration: wall time, and processor time of
// the whole process (the readers' threads included), which a busy machine
// disturbs less.
std::map<std::string, std::vector<double>> timesOf, processorTimesOf;

double processorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Start {
  Clock::time_point wall = Clock::now();
  double processor = processorSeconds();
};

void record(benchmark::State& state, const std::string& name, const Start& start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start.wall).count();
  state.SetIterationTime(seconds);
  timesOf[name].push_back(seconds);
  processorTimesOf[name].push_back(processorSeconds() - start.processor);
}

// A new document of the card, then KYCExtract to its answer.
void extract(benchmark::State& state, const std::string& name, const std::string& path) {
  if (path.empty()) return state.SkipWithError("no card");
  for (auto _ : state) {
    const Start start;
    auto document = veltrio::AiDocument::create(nullptr, path);
    const std::string json = bench::extract(*document);
    record(state, name, start);
    if (json.empty()) state.SkipWithError("empty answer");
  }
}

// A new document of the card, then the automatic masking screen (as the
// command runs it) up to its result, checked; nothing is written.
void mask(benchmark::State& state, const std::string& name, const std::string& path) {
  if (path.empty()) return state.SkipWithError("no card");
  veltrio::Config::AadhaarMasking::MaskMode = veltrio::Config::MASKMODE::AUTOMATIC;
  veltrio::Config::AadhaarMasking::MaskAllAadhaarNumber = true;
  for (auto _ : state) {
    const Start start;
    auto document = veltrio::AiDocument::create(nullptr, path);
    veltrio::AadhaarMask screen;
    screen.DocumenId = document->ID;
    screen.resize(390, 720);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.present();
    const bool done = bench::runUntil([&] { return screen.MaskSuccess; });
    record(state, name, start);
    if (!done) state.SkipWithError("no result");
    state.SetLabel(screen.MaskDescription + ", " +
                   std::to_string(screen.Masked_Aadhaar_Number_Count) + " filled");
  }
}

void registerWholeRuns() {
  const std::pair<std::string, std::string> cards[] = {
      {"sample", kSampleCard},
      {"freesans10", smallPrintCard(10)},
      {"freesans8", smallPrintCard(8)},
  };
  for (const auto& [name, path] : cards) {
    benchmark::RegisterBenchmark(("BM_Extract/" + name).c_str(), extract, "extract/" + name, path)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("BM_Mask/" + name).c_str(), mask, "mask/" + name, path)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3)
        ->Repetitions(3);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void printRatios() {
  std::printf("\n%-12s %11s %11s %6s %13s %13s %6s\n", "card", "extract ms", "mask ms", "ratio",
              "extract cpu", "mask cpu", "ratio");
  for (const char* name : {"sample", "freesans10", "freesans8"}) {
    const std::string e = std::string("extract/") + name, m = std::string("mask/") + name;
    const double ew = median(timesOf[e]) * 1000, mw = median(timesOf[m]) * 1000;
    const double ec = median(processorTimesOf[e]) * 1000, mc = median(processorTimesOf[m]) * 1000;
    if (ew > 0 && mw > 0 && ec > 0)
      std::printf("%-12s %11.1f %11.1f %6.2f %13.1f %13.1f %6.2f\n", name, ew, mw, mw / ew, ec, mc,
                  mc / ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The engine starts with the first document: not part of any run.
  if (auto warm = veltrio::AiDocument::create(nullptr, kSampleCard)) bench::extract(*warm);
  registerWholeRuns();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
