// Example host: constructs a document from an image, asks for the extraction
// answer (delivered on the main thread), then presents the masking screen and
// prints its answer.
//
//   veltrio_document_host [--no-mask] IMAGE
#include <QApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  std::vector<std::string> images;  // file names as the system gave them
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-mask") {
      mask = false;
    } else {
      images.emplace_back(argv[i]);
    }
  }
  if (images.size() != 1 || images.front().starts_with('-')) {
    std::fprintf(stderr, "usage: veltrio_document_host [--no-mask] IMAGE\n");
    return 2;
  }

  // Settings are process-wide; set them before the first document.
  veltrio::Config::AadhaarMasking::MaskMode = veltrio::Config::MASKMODE::AUTOMATIC;

  std::shared_ptr<veltrio::AiDocument> document;
  try {
    document = veltrio::AiDocument::create(nullptr, images.front());
  } catch (const veltrio::VeltrioError& error) {
    // -100 no such file, -101 unreadable or not an image; Reason says which.
    std::fprintf(stderr, "%s (%s)\n", error.GetDesription().c_str(),
                 veltrio::VeltrioError::Reason.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot start: %s\n", error.what());  // resources unreadable
    return 1;
  }
  // The ID comes from the file name, and the masking screen takes the first
  // document registered under an ID: files of the same name in two folders
  // would share one. A distinct ID keeps each screen on its own document.
  document->ID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();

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
