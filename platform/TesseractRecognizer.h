// Text recognition with Tesseract on a pool of up to four worker threads: each
// worker loads the language model once and keeps it, each recognition runs
// single-threaded, and completions are posted to the main thread. Pages are
// read at a bounded size (small ones enlarged, large ones scaled down) and
// straightened first by default; frames are mapped back onto the page given.
// Nothing of Tesseract's own reaches stderr.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/TextRecognizer.h"

namespace veltrio {

// A larger page is scaled down to this many pixels for reading (a 12 MP photo
// stays as it is).
inline constexpr long long kReadPixels = 4096LL * 3072;

// The largest `enlargeTo` taken.
inline constexpr int kMaxEnlargeTo = 4096;

// The largest `smallPrintBelow` taken.
inline constexpr int kMaxSmallPrintBelow = 64;

// Recognition settings, read when a recognition starts.
struct TesseractSettings {
  std::string language = "eng";  // Tesseract language(s), such as "eng" or "eng+hin"
  int pageSegMode = 3;           // Tesseract page segmentation mode, 1 to 13 (3: automatic layout)
  bool deskew = true;            // straighten the page (tilts up to 20 degrees) before reading
  int enlargeTo = 1000;          // a page whose longer side is shorter is enlarged to it, up to
                                 // kMaxEnlargeTo; 0: never
  int thresholding = 2;          // Tesseract thresholding: 0 Otsu, 1 local adaptive, 2 Sauvola
  int smallPrintBelow = 0;       // lines of letters lower than this many pixels (as read) are
                                 // read once more, enlarged, up to kMaxSmallPrintBelow; 0: never
  std::string dataPath;          // folder of the language data; empty: the system's
};

// Why `settings` cannot be used, or nothing: a language name that is not
// plain names joined by '+', a page mode outside 1 to 13 (0 reads no text), a
// thresholding outside 0 to 2, an enlargement outside 0 to kMaxEnlargeTo, a
// small-print height outside 0 to kMaxSmallPrintBelow, a data path holding a
// NUL. Missing language data shows only when reading.
std::optional<std::string> checkTesseractSettings(const TesseractSettings& settings);

// The process-wide settings.
TesseractSettings tesseractSettings();
// Replaces them, or refuses settings that checkTesseractSettings() refuses,
// keeping the previous ones and giving the reason.
std::optional<std::string> setTesseractSettings(TesseractSettings settings);

class TesseractRecognizer : public TextRecognizer {
 public:
  // Reads with the process-wide settings as they are when a recognition starts.
  TesseractRecognizer() = default;
  // Reads with `settings` whatever the process-wide ones say.
  explicit TesseractRecognizer(TesseractSettings settings) : fixed_(std::move(settings)) {}

  // Errors: settings that checkTesseractSettings() refuses, an empty or too
  // large image (over 2^26 pixels; a side over 32767 is read reduced),
  // language data that cannot be loaded (every language of "eng+hin", and
  // the orientation data of page modes 1 and 12; the message names the
  // folder looked in), a failed recognition. Transparent pixels are read on
  // white. A read that finds almost no text is read again with the other
  // thresholding, then as one block, and the fullest read answers. Blocks
  // that hold no text are left out. With smallPrintBelow, lines of small
  // letters found in the ink (also where the page's read found none) are read
  // again together, each enlarged two to three times; what they read follows
  // the page's blocks, one block per line, framed on the page.
  void process(const Image& image, std::optional<ImageOrientation> orientation,
               Completion done) override;

 private:
  std::optional<TesseractSettings> fixed_;
};

}  // namespace veltrio
