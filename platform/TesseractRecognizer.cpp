#include "platform/TesseractRecognizer.h"

#include <mutex>

namespace veltrio {
namespace {

std::mutex settingsMutex;
TesseractSettings currentSettings;

}  // namespace

TesseractSettings tesseractSettings() {
  std::lock_guard lock(settingsMutex);
  return currentSettings;
}

void setTesseractSettings(TesseractSettings settings) {
  std::lock_guard lock(settingsMutex);
  currentSettings = std::move(settings);
}

void TesseractRecognizer::process(const Image&, std::optional<ImageOrientation>, Completion done) {
  postToMainThread([done = std::move(done)] {
    if (done) done(std::nullopt, std::string("Text recognition is not available."));
  });
}

}  // namespace veltrio
