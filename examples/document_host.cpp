// Example host: constructs a document from an image, asks for the extraction
// answer (delivered on the main thread), then presents the masking screen and
// prints its answer.
//
//   veltrio_document_host [--no-mask] IMAGE
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/Config.h"

namespace {

// Hands each answer to a function.
class Answer : public veltrio::AiDocument::ResponseCallback {
 public:
  explicit Answer(std::function<void(const std::string&)> then) : then_(std::move(then)) {}
  void accept(const std::string& response) override { then_(response); }

 private:
  std::function<void(const std::string&)> then_;
};

// Prints the masking answer and ends the program.
class MaskDone : public veltrio::AadhaarMaskDelegate {
 public:
  void AadhaarMask(bool completed, const std::string& response) override {
    std::printf("masking %s:\n%s\n", completed ? "completed" : "cancelled", response.c_str());
    QCoreApplication::quit();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool mask = true;
  QStringList images;
  for (const QString& arg : app.arguments().mid(1)) {
    if (arg == "--no-mask") {
      mask = false;
    } else {
      images << arg;
    }
  }
  if (images.size() != 1 || images.front().startsWith('-')) {
    std::fprintf(stderr, "usage: veltrio_document_host [--no-mask] IMAGE\n");
    return 2;
  }

  // Settings are process-wide; set them before the first document.
  veltrio::Config::AadhaarMasking::MaskMode = veltrio::Config::MASKMODE::AUTOMATIC;

  std::shared_ptr<veltrio::AiDocument> document;
  try {
    document = veltrio::AiDocument::create(nullptr, images.front().toStdString());
  } catch (const veltrio::VeltrioError& error) {
    std::fprintf(stderr, "%s\n", error.GetDesription().c_str());  // missing or unreadable image
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot start: %s\n", error.what());  // resources unreadable
    return 1;
  }

  auto delegate = std::make_shared<MaskDone>();  // the screen holds it weakly
  auto answer = std::make_shared<Answer>([&](const std::string& json) {
    // The recognizer's completion runs on the main thread, so widgets may be
    // made here.
    std::printf("%s\n", json.empty() ? "no answer" : json.c_str());
    if (!mask) {
      QCoreApplication::quit();
      return;
    }
    auto* screen = new veltrio::AadhaarMask;
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->DocumenId = document->ID;
    screen->delegate = delegate;
    screen->present();
  });

  // Requests start from the running event loop: an answer may come before
  // the request returns (recognised document) or later (first recognition).
  QTimer::singleShot(0, [&] { document->KYCExtract(answer); });
  return app.exec();
}
