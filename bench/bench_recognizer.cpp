// Text recognition speed on a 1000 x 630 card page: one recognition with the
// worker's model already loaded (with and without straightening), four at
// once on the pool, and loading the model itself; and the same card filling a
// 12 MP and a 48 MP photo: reading the decoded photo, decoding it, and the
// whole of decoding for reading (reduced where the photo is larger) and reading.
#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include "platform/TesseractRecognizer.h"

namespace {

using veltrio::Image;

const Image& cardPage() {
  static const Image page(QImage(VELTRIO_SOURCE_DIR "/tests/platform/data/skewed.png"));
  return page;
}

// Runs `count` recognitions at once and waits for every completion.
bool recogniseAll(int count, const Image& page = cardPage()) {
  int pending = count;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    veltrio::TesseractRecognizer().process(
        page, std::nullopt,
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

// The card page filling a photo of `width` x `height` pixels, as JPEG.
QByteArray photoOfCard(int width, int height) {
  QImage photo(width, height, QImage::Format_RGB32);
  photo.fill(qRgb(120, 110, 100));
  {
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& card = cardPage().bitmap();
    const double scale = 0.85 * width / card.width();
    painter.translate(0.075 * width, (height - card.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.drawImage(0, 0, card);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(photo);
  return jpeg;
}

// Reads the decoded photo.
void readPhoto(benchmark::State& state, int width, int height) {
  const std::optional<Image> photo = Image::fromData(photoOfCard(width, height));
  if (!photo || !recogniseAll(1, *photo)) state.SkipWithError("the photo does not read");
  for (auto _ : state) benchmark::DoNotOptimize(recogniseAll(1, *photo));
}

// Decodes the photo's JPEG bytes.
void decodePhoto(benchmark::State& state, int width, int height) {
  const QByteArray jpeg = photoOfCard(width, height);
  for (auto _ : state) benchmark::DoNotOptimize(Image::fromData(jpeg));
}

// Decodes the photo for reading, then reads it.
void decodeAndReadPhoto(benchmark::State& state, int width, int height) {
  const QByteArray jpeg = photoOfCard(width, height);
  for (auto _ : state) {
    const std::optional<Image> photo = Image::fromDataForReading(jpeg, veltrio::kReadPixels);
    if (!photo || !recogniseAll(1, *photo)) state.SkipWithError("the photo does not read");
  }
}

void BM_ReadPhoto12MP(benchmark::State& state) { readPhoto(state, 4032, 3024); }
void BM_ReadPhoto48MP(benchmark::State& state) { readPhoto(state, 8064, 6048); }
void BM_DecodePhoto12MP(benchmark::State& state) { decodePhoto(state, 4032, 3024); }
void BM_DecodePhoto48MP(benchmark::State& state) { decodePhoto(state, 8064, 6048); }
void BM_DecodeAndReadPhoto12MP(benchmark::State& state) { decodeAndReadPhoto(state, 4032, 3024); }
void BM_DecodeAndReadPhoto48MP(benchmark::State& state) { decodeAndReadPhoto(state, 8064, 6048); }

BENCHMARK(BM_RecognizeCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RecognizeCardNoDeskew)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RecognizeFourCardsAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadPhoto12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ReadPhoto48MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_DecodePhoto12MP)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DecodePhoto48MP)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DecodeAndReadPhoto12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_DecodeAndReadPhoto48MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
