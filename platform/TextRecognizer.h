// On-device text recognition: an image (turned upright first when an
// orientation is given) in, blocks of lines with their frames out, delivered
// later on the main thread. The front end makes one recognizer per request.
#pragma once

#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace veltrio {

// One recognised line: its UTF-8 text (absent when none was read) and its
// frame in points of the upright image.
struct RecognizedLine {
  std::optional<std::string> text;
  QRectF frame;
};

// One block of text, its lines in reading order.
struct RecognizedBlock {
  std::vector<RecognizedLine> lines;
};

// A page: the whole text and the blocks in reading order.
struct RecognizedText {
  std::string text;
  std::vector<RecognizedBlock> blocks;
};

class TextRecognizer {
 public:
  // Receives the text, or nothing and an error message.
  using Completion =
      std::function<void(std::optional<RecognizedText> text, std::optional<std::string> error)>;

  virtual ~TextRecognizer() = default;

  // Starts recognising `image`: its stored pixels read as shown under
  // `orientation`, or as they stand when none is given. `done` runs exactly
  // once, later, on the main thread (the one of the application object),
  // never inside process(); the recognizer may be dropped before then. Bad
  // input arrives as an error through `done`, never as an exception.
  virtual void process(const Image& image, std::optional<ImageOrientation> orientation,
                       Completion done) = 0;
};

// The recognizer the front end uses per recognition: the installed factory's,
// Tesseract by default.
std::unique_ptr<TextRecognizer> makeTextRecognizer();

// Installs the factory makeTextRecognizer() calls; an empty one restores the
// default.
void setTextRecognizerFactory(std::function<std::unique_ptr<TextRecognizer>()> factory);

// The recognizer that checks a masked page: the installed checking factory's,
// by default Tesseract with the process-wide settings but Otsu thresholding
// and sparse-text layout, with lines of letters lower than
// kCheckSmallPrintBelow pixels (as read) also read enlarged, so it reads what
// the first read may have missed.
inline constexpr int kCheckSmallPrintBelow = 14;
std::unique_ptr<TextRecognizer> makeCheckingRecognizer();

// Installs the factory makeCheckingRecognizer() calls; an empty one restores
// the default.
void setCheckingRecognizerFactory(std::function<std::unique_ptr<TextRecognizer>()> factory);

// Makes posts from other threads safe against the application object being
// destroyed meanwhile; called on the main thread before work is handed out.
void watchApplication();

// Runs `task` later on the main thread; dropped when no application object
// exists or it is being destroyed.
void postToMainThread(std::function<void()> task);

}  // namespace veltrio
