// Text recognition speed on a 1000 x 630 card page: one recognition with the
// worker's model already loaded (with and without straightening), four at
// once on the pool, and loading the model itself.
#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>

#include "platform/TesseractRecognizer.h"

namespace {

using veltrio::Image;

const Image& cardPage() {
  static const Image page(QImage(VELTRIO_SOURCE_DIR "/tests/platform/data/skewed.png"));
  return page;
}

// Runs `count` recognitions at once and waits for every completion.
bool recogniseAll(int count) {
  int pending = count;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    veltrio::TesseractRecognizer().process(
        cardPage(), std::nullopt,
        [&](std::optional<veltrio::RecognizedText> text, std::optional<std::string>) {
          ok = ok && text && !text->blocks.empty();
          --pending;
        });
  }
  QDeadlineTimer deadline(60000);
  while (pending > 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return ok && pending == 0;
}

void setDeskew(bool on) {
  veltrio::TesseractSettings settings = veltrio::tesseractSettings();
  settings.deskew = on;
  veltrio::setTesseractSettings(settings);
}

void runRecognition(benchmark::State& state, bool deskew, int atOnce) {
  setDeskew(deskew);
  if (!recogniseAll(atOnce)) state.SkipWithError("recognition failed");  // loads the models
  for (auto _ : state) benchmark::DoNotOptimize(recogniseAll(atOnce));
  state.SetItemsProcessed(state.iterations() * atOnce);
  setDeskew(true);
}

void BM_RecognizeCard(benchmark::State& state) { runRecognition(state, true, 1); }
void BM_RecognizeCardNoDeskew(benchmark::State& state) { runRecognition(state, false, 1); }
void BM_RecognizeFourCardsAtOnce(benchmark::State& state) { runRecognition(state, true, 4); }

void BM_LoadModel(benchmark::State& state) {
  for (auto _ : state) {
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) state.SkipWithError("no eng data");
    api.End();
  }
}

BENCHMARK(BM_RecognizeCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RecognizeCardNoDeskew)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RecognizeFourCardsAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
