// Shared by the end-to-end benchmarks: the sample cards, requests driven to
// their answer on the main thread, a recognizer that replays recorded text,
// and the process's memory figures.
#pragma once

#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VeltrioSDK/AiDocument.h"
#include "platform/Image.h"
#include "platform/TextRecognizer.h"

namespace bench {

struct SampleCard {
  std::string kind;  // kind and sub-form, such as "AADHAAR/FRONT"
  std::string path;
};

// The cards folder: VELTRIO_BENCH_CARDS, else the sample cards.
inline QString sampleCardFolder() {
  const QString set = qEnvironmentVariable("VELTRIO_BENCH_CARDS");
  return set.isEmpty() ? QString(VELTRIO_SOURCE_DIR "/examples/cards") : set;
}

// One card per kind and sub-form of the folder's truth.json (a clean one
// where there is), in kind order; pages of no kind are left out.
inline std::vector<SampleCard> loadSampleCards(const QString& folder) {
  QFile file(QDir(folder).filePath("truth.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("no truth.json in " + folder.toStdString() +
                             " (set VELTRIO_BENCH_CARDS to a folder of generated cards)");
  }
  std::map<std::string, std::pair<bool, std::string>> byKind;  // kind -> (clean, path)
  const QJsonArray cards = QJsonDocument::fromJson(file.readAll()).object()["cards"].toArray();
  for (const QJsonValue& value : cards) {
    const QJsonObject card = value.toObject();
    if (card["kind"].toString().isEmpty()) continue;
    const std::string kind =
        (card["kind"].toString() + "/" + card["subform"].toString()).toStdString();
    const bool clean = card["condition"].toString() == "clean";
    const std::string path = QDir(folder).filePath(card["file"].toString()).toStdString();
    auto found = byKind.find(kind);
    if (found == byKind.end() || (clean && !found->second.first)) byKind[kind] = {clean, path};
  }
  std::vector<SampleCard> result;
  for (const auto& [kind, entry] : byKind) result.push_back({kind, entry.second});
  if (result.empty()) throw std::runtime_error("no card of any kind in " + folder.toStdString());
  return result;
}

// Runs the event loop until `done()` holds; false after `limit`.
template <typename Done>
bool runUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(0);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Collects one answer.
class Answer : public veltrio::AiDocument::ResponseCallback {
 public:
  void accept(const std::string& response) override {
    text = response;
    answered = true;
  }
  bool answered = false;
  std::string text;
};

// KYCExtract on `document`, driven to its answer.
inline std::string extract(veltrio::AiDocument& document) {
  auto answer = std::make_shared<Answer>();
  document.KYCExtract(answer);
  if (!runUntil([&] { return answer->answered; })) throw std::runtime_error("no answer");
  return answer->text;
}

// One recognition of `image` (as KYCExtract hands it), driven to its result.
inline std::optional<veltrio::RecognizedText> recognize(const veltrio::Image& image) {
  std::optional<veltrio::RecognizedText> result;
  bool finished = false;
  auto recognizer = veltrio::makeTextRecognizer();
  recognizer->process(image, image.orientation(),
                      [&](std::optional<veltrio::RecognizedText> text, std::optional<std::string>) {
                        result = std::move(text);
                        finished = true;
                      });
  if (!runUntil([&] { return finished; })) throw std::runtime_error("no recognition");
  return result;
}

// Replays the text recorded for an image of the same pixels; nothing for
// any other image. Completes on the main thread, as a real one does.
class ReplayRecognizer : public veltrio::TextRecognizer {
 public:
  using Recorded = std::shared_ptr<std::map<size_t, veltrio::RecognizedText>>;
  explicit ReplayRecognizer(Recorded recorded) : recorded_(std::move(recorded)) {}
  void process(const veltrio::Image& image, std::optional<veltrio::ImageOrientation>,
               Completion done) override {
    std::optional<veltrio::RecognizedText> text;
    if (auto found = recorded_->find(fingerprint(image)); found != recorded_->end()) {
      text = found->second;
    }
    veltrio::postToMainThread([done = std::move(done), text = std::move(text)]() mutable {
      done(std::move(text), std::nullopt);
    });
  }
  static size_t fingerprint(const veltrio::Image& image) {
    const QImage& bitmap = image.bitmap();
    return qHashBits(bitmap.constBits(), bitmap.sizeInBytes());
  }

 private:
  Recorded recorded_;
};

struct Memory {
  long rssKb = 0;   // resident set
  long heapKb = 0;  // allocated through malloc and still in use
};

// The figures now, after handing free heap pages back to the system.
inline Memory memoryNow() {
  malloc_trim(0);
  Memory memory;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) memory.rssKb = std::stol(line.substr(6));
  }
  const struct mallinfo2 info = mallinfo2();
  memory.heapKb = static_cast<long>((info.uordblks + info.hblkhd) / 1024);
  return memory;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
