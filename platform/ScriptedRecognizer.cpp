/*
 * Test recognizer: every instance built from one Script shares it through a shared_ptr. process()
 * appends the image and orientation it was handed, then posts the script's current result and
 * error to the main thread.
 */
#include "platform/ScriptedRecognizer.h"

namespace veltrio {

ScriptedRecognizer::ScriptedRecognizer(std::shared_ptr<Script> script)
    : script_(script ? std::move(script) : std::make_shared<Script>()) {}

std::function<std::unique_ptr<TextRecognizer>()> ScriptedRecognizer::factory(
    std::shared_ptr<Script> script) {
  return [script]() -> std::unique_ptr<TextRecognizer> {
    return std::make_unique<ScriptedRecognizer>(script);
  };
}

RecognizedText ScriptedRecognizer::textOf(std::vector<std::vector<RecognizedLine>> blocks) {
  RecognizedText text;
  bool first = true;
  for (auto& lines : blocks) {
    for (const RecognizedLine& line : lines) {
      // Lines without text stay in their block but add nothing to the joined text. `first` carries
      // across blocks, so no "\n" comes before the first text.
      if (!line.text) continue;
      if (!first) text.text += '\n';
      text.text += *line.text;
      first = false;
    }
    text.blocks.push_back(RecognizedBlock{std::move(lines)});
  }
  return text;
}

void ScriptedRecognizer::process(const Image& image, std::optional<ImageOrientation> orientation,
                                 Completion done) {
  script_->calls.emplace_back(image, orientation);
  postToMainThread(
      [result = script_->result, error = script_->error, done = std::move(done)]() mutable {
        if (done) done(std::move(result), std::move(error));
      });
}

}  // namespace veltrio
