#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>

#include "platform/TesseractRecognizer.h"

namespace veltrio {
namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<TextRecognizer>()> installedFactory;
std::function<std::unique_ptr<TextRecognizer>()> installedCheckingFactory;

// The application that workers post to, watched from the main thread and let
// go, under the lock, as it is destroyed: a post never reaches a dying object.
std::mutex applicationMutex;
QCoreApplication* watchedApplication = nullptr;

void forgetApplication() {
  std::lock_guard lock(applicationMutex);
  watchedApplication = nullptr;
}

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
  settings.smallPrintBelow = kCheckSmallPrintBelow;
  return std::make_unique<TesseractRecognizer>(std::move(settings));
}

void setCheckingRecognizerFactory(std::function<std::unique_ptr<TextRecognizer>()> factory) {
  std::lock_guard lock(factoryMutex);
  installedCheckingFactory = std::move(factory);
}

void watchApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread() ||
      QCoreApplication::closingDown())
    return;
  std::lock_guard lock(applicationMutex);
  if (watchedApplication == app) return;
  watchedApplication = app;
  qAddPostRoutine(forgetApplication);
}

void postToMainThread(std::function<void()> task) {
  watchApplication();
  std::lock_guard lock(applicationMutex);
  QCoreApplication* app = watchedApplication;
  if (app == nullptr) {
    // Not watched: posted from a thread of the host's own before the main
    // thread ever started a recognition.
    app = QCoreApplication::instance();
    if (app == nullptr || QCoreApplication::closingDown()) return;
  }
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace veltrio
