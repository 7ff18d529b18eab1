// Text recognition with Tesseract on a pool of up to four worker threads: each
// worker loads the language model once and keeps it, each recognition runs
// single-threaded, and completions are posted to the main thread. Small pages
// are enlarged and pages straightened first by default; frames are mapped back
// onto the page given.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/TextRecognizer.h"

namespace veltrio {

// Process-wide recognition settings, read when a recognition starts.
struct TesseractSettings {
  std::string language = "eng";  // Tesseract language(s), such as "eng" or "eng+hin"
  int pageSegMode = 3;           // Tesseract page segmentation mode (3: automatic layout)
  bool deskew = true;            // straighten the page before recognising
  int enlargeTo = 1000;          // a page whose longer side is shorter is enlarged to it; 0: never
  int thresholding = 2;          // Tesseract thresholding: 0 Otsu, 1 local adaptive, 2 Sauvola
  std::string dataPath;          // folder of the language data; empty: the system's
};

TesseractSettings tesseractSettings();
void setTesseractSettings(TesseractSettings settings);

class TesseractRecognizer : public TextRecognizer {
 public:
  // Reads with the process-wide settings as they are when a recognition starts.
  TesseractRecognizer() = default;
  // Reads with `settings` whatever the process-wide ones say.
  explicit TesseractRecognizer(TesseractSettings settings) : fixed_(std::move(settings)) {}

  // Errors: an empty or too large image (over 32767 pixels a side or 2^26 in
  // all), an invalid language name, language data that cannot be loaded, a
  // failed recognition. Blocks that hold no text are left out.
  void process(const Image& image, std::optional<ImageOrientation> orientation,
               Completion done) override;

 private:
  std::optional<TesseractSettings> fixed_;
};

}  // namespace veltrio
