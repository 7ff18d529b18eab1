// What a JPEG of thousands of scans costs: refused by its count of scans,
// against decoding a sample card, and against decoding that card with as
// many scans as is still taken (its own and tiny extra ones up to 100).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>
#include <string>

#include "platform/Image.h"

namespace {

using veltrio::Image;

QByteArray sampleCard() {
  QFile file(VELTRIO_SOURCE_DIR "/examples/cards/pan_card.jpg");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample card as a progressive JPEG (10 scans) followed by `extra` tiny
// scans of the luma's AC band, each a few bytes of coded data.
QByteArray cardWithExtraScans(int extra) {
  const std::optional<Image> card = Image::fromData(sampleCard());
  if (!card) return {};
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  if (!writer.write(card->bitmap()) || !jpeg.endsWith("\xFF\xD9")) return {};
  jpeg.chop(2);
  const char scan[] = {'\xFF', '\xDA', 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x00};
  for (int i = 0; i < extra; ++i) jpeg.append(scan, sizeof scan);
  return jpeg + "\xFF\xD9";
}

void decode(benchmark::State& state, const QByteArray& jpeg, bool refused) {
  if (jpeg.isEmpty()) state.SkipWithError("no sample");
  for (auto _ : state) {
    QString error;
    const bool decoded = Image::fromData(jpeg, &error).has_value();
    if (decoded == refused) state.SkipWithError("unexpected outcome");
  }
  state.SetLabel(std::to_string(jpeg.size() / 1024) + " KB");
}

void BM_DecodeSampleCard(benchmark::State& state) { decode(state, sampleCard(), false); }
void BM_RefuseTenThousandScans(benchmark::State& state) {
  decode(state, cardWithExtraScans(10000), true);
}
void BM_DecodeAtTheScanLimit(benchmark::State& state) {
  decode(state, cardWithExtraScans(90), false);
}

BENCHMARK(BM_DecodeSampleCard)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RefuseTenThousandScans)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DecodeAtTheScanLimit)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The decoder warns of every extra scan; the count is what matters here.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
