#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

#include "platform/TesseractRecognizer.h"

namespace veltrio {
namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<TextRecognizer>()> installedFactory;
std::function<std::unique_ptr<TextRecognizer>()> installedCheckingFactory;

}  // namespace

std::unique_ptr<TextRecognizer> makeTextRecognizer() {
  std::function<std::unique_ptr<TextRecognizer>()> factory;
  {
    std::lock_guard lock(factoryMutex);
    factory = installedFactory;
  }
  if (factory) return factory();
  return std::make_unique<TesseractRecognizer>();
}

void setTextRecognizerFactory(std::function<std::unique_ptr<TextRecognizer>()> factory) {
  std::lock_guard lock(factoryMutex);
  installedFactory = std::move(factory);
}

std::unique_ptr<TextRecognizer> makeCheckingRecognizer() {
  std::function<std::unique_ptr<TextRecognizer>()> factory;
  {
    std::lock_guard lock(factoryMutex);
    factory = installedCheckingFactory;
  }
  if (factory) return factory();
  TesseractSettings settings = tesseractSettings();
  settings.thresholding = 0;  // Otsu
  settings.pageSegMode = 11;  // sparse text
  return std::make_unique<TesseractRecognizer>(std::move(settings));
}

void setCheckingRecognizerFactory(std::function<std::unique_ptr<TextRecognizer>()> factory) {
  std::lock_guard lock(factoryMutex);
  installedCheckingFactory = std::move(factory);
}

void postToMainThread(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace veltrio
