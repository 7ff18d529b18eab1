// The whole engine through its bridge: a fixed sample configuration, then a
// page made from the input, classified and extracted.
//
// Input, one line per line feed:
//   width height [page [flags]]        integers; page 1 when absent
//   left top right bottom text         one recognised line per input line
// Numbers are read as strtod reads them ("nan", "-inf", "1e308", "0x1p-3"
// included); an unreadable number counts as 0 and the text is the rest of the
// line after one blank. Flags: 1 predict twice, 2 pass the text as font and
// direction too, 4 destroy without predicting.
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/DocConfiguration.h"
#include "engine/DocumentClassifier.h"
#include "fuzz_support.h"

using namespace veltrio;

namespace {

constexpr int kMaxLines = 400;

struct Engine {
  DocumentClassifier bridge;
  void* classifier = nullptr;
};

Engine& engine() {
  static Engine* e = [] {
    auto* made = new Engine;
    const std::string dir = VELTRIO_FUZZ_DATA_DIR;
    void* config =
        made->bridge.getDocConfigsFromFiles((dir + "/DocConfig.json").c_str(),
                                            (dir + "/Conf_Entity.json").c_str(),
                                            (dir + "/ExtractionConfig.json").c_str());
    if (config == nullptr) {
      std::fprintf(stderr, "cannot load the sample configuration from %s\n", dir.c_str());
      std::abort();
    }
    made->classifier = made->bridge.InitClassification(config);
    if (made->classifier == nullptr) std::abort();
    return made;
  }();
  return *e;
}

// Reads a number at p (skipping blanks as strtod does); 0 when none.
double number(const char*& p) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(p, &end);
  if (end == p) return 0;
  p = end;
  return v;
}

int32_t integer(const char*& p) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 0);
  if (end == p) return 0;
  p = end;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void checkAnswer(const ResultDoc& answer) {
  FUZZ_CHECK(answer.classification);
  FUZZ_CHECK(answer.documentName && answer.confidence && answer.subFormName);
  FUZZ_CHECK(answer.predictedDocs && answer.keyValue);
  FUZZ_CHECK(!answer.ocrQuality);
  const std::string& level = *answer.confidence;
  FUZZ_CHECK(level == "0" || level == "1" || level == "2" || level == "3");
  if (answer.documentName->empty()) {
    FUZZ_CHECK(level == "0" && answer.keyValue->empty());
  }
  for (const KeyValues& kv : *answer.predictedDocs) FUZZ_CHECK(kv.key && kv.value);
  for (const KeyValues& kv : *answer.keyValue) FUZZ_CHECK(kv.key && kv.value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  fuzz::Input in(data, size);

  const std::string header = in.until('\n');
  const char* p = header.c_str();
  const int32_t width = integer(p);
  const int32_t height = integer(p);
  int32_t page = integer(p);
  if (page == 0) page = 1;
  const int32_t flags = integer(p);

  void* document = e.bridge.CreateNewDocument(page, width, height);
  FUZZ_CHECK(document != nullptr);
  for (int n = 0; n < kMaxLines && !in.empty(); ++n) {
    const std::string line = in.until('\n');
    const char* q = line.c_str();
    const double left = number(q);
    const double top = number(q);
    const double right = number(q);
    const double bottom = number(q);
    if (*q == ' ') ++q;
    const char* style = (flags & 2) ? q : "";
    // A line with a coordinate that is not finite is refused with 22.
    const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
                        std::isfinite(bottom);
    FUZZ_CHECK(e.bridge.AddTextToDocument(document, q, left, top, right, bottom, style, style) ==
               (finite ? 0 : 22));
  }

  if (!(flags & 4)) {
    std::unique_ptr<ResultDoc> answer = e.bridge.Predict(document, e.classifier);
    FUZZ_CHECK(answer != nullptr);
    if (page == 1) {
      checkAnswer(*answer);
    } else {
      FUZZ_CHECK(!answer->classification);
    }
    if (flags & 1) {
      std::unique_ptr<ResultDoc> again = e.bridge.Predict(document, e.classifier);
      FUZZ_CHECK(again != nullptr && again->classification == answer->classification);
      if (again->classification) {
        FUZZ_CHECK(again->documentName == answer->documentName);
        FUZZ_CHECK(again->subFormName == answer->subFormName);
      }
    }
  }
  FUZZ_CHECK(e.bridge.DestroyDocument(document) == 0);
  return 0;
}
