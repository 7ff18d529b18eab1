#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

#include "platform/TesseractRecognizer.h"

namespace veltrio {
namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<TextRecognizer>()> installedFactory;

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

void postToMainThread(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace veltrio
