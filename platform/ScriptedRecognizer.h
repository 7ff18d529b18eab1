// A recognizer for tests: every call delivers the script's text or error,
// later on the main thread, and is recorded with the image and orientation
// it was handed.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/TextRecognizer.h"

namespace veltrio {

class ScriptedRecognizer : public TextRecognizer {
 public:
  struct Script {
    std::optional<RecognizedText> result;  // what every process() delivers
    std::optional<std::string> error;
    std::vector<std::pair<Image, std::optional<ImageOrientation>>> calls;  // what it was handed
  };

  explicit ScriptedRecognizer(std::shared_ptr<Script> script);

  // A factory for setTextRecognizerFactory() whose recognizers share `script`.
  static std::function<std::unique_ptr<TextRecognizer>()> factory(std::shared_ptr<Script> script);

  // A recognised text of these blocks; the whole text is every line's text
  // joined by "\n" (lines without text left out).
  static RecognizedText textOf(std::vector<std::vector<RecognizedLine>> blocks);

  // Records the call, then delivers what the script holds at this moment
  // through a queued call on the main thread.
  void process(const Image& image, std::optional<ImageOrientation> orientation,
               Completion done) override;

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace veltrio
