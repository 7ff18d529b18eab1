// What the check of an automatic mask adds: the first read of a sample card,
// and the check's read (Otsu, sparse text) of the same card once its number
// lines are filled. A check that finds more reads the page a second time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "VeltrioSDK/AadhaarNumberSearch.h"
#include "VeltrioSDK/Config.h"
#include "platform/TextRecognizer.h"

namespace {

using veltrio::Image;

const Image& card() {
  static const Image page = [] {
    auto loaded = Image::fromFile(VELTRIO_SOURCE_DIR "/examples/cards/aadhaar_front.jpg");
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
    for (const auto& line : veltrio::findNumberLines(*text)) rects.push_back(line.frame);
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
    if (text && !veltrio::findNumberLines(*text).empty()) state.SetLabel("number still read");
  }
}

BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_CheckRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
