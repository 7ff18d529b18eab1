// A host of the installed library: the version it was built against, the
// installed resource folder as the package names it (screen form, kind list,
// configuration assets), and one document whose request answers JSON on the
// main thread.
#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/Resources.h"
#include "engine/Version.h"
#include "platform/ScriptedRecognizer.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "installed host: %s\n", what);
  return 1;
}

class Answer : public veltrio::AiDocument::ResponseCallback {
 public:
  void accept(const std::string& response) override {
    text = response;
    QCoreApplication::quit();
  }
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (veltrio::engine::Common().SDK_VERSION() != HOST_VERSION) {
    return fail("version differs from the package's");
  }

  veltrio::Resources::Folder = HOST_RESOURCES;
  if (!veltrio::Resources::path("AadhaarMask.ui")) return fail("no screen form in the resources");
  const auto configured = veltrio::AiDocument::GetKYCDocumentList();  // decrypts an asset
  if (!configured || configured->empty()) return fail("no kinds in the installed configuration");

  QTemporaryDir dir;
  const QString image = dir.filePath("page.png");
  QImage page(800, 500, QImage::Format_RGB32);
  page.fill(Qt::white);
  if (!page.save(image)) return fail("cannot write the page image");

  // Recognised lines come from a script: this checks the library, not OCR.
  auto script = std::make_shared<veltrio::ScriptedRecognizer::Script>();
  script->result = veltrio::ScriptedRecognizer::textOf(
      {{{std::string("INCOME TAX DEPARTMENT"), QRectF(40, 40, 400, 30)},
        {std::string("PERMANENT ACCOUNT NUMBER"), QRectF(40, 90, 420, 30)},
        {std::string("ABCDE1234F"), QRectF(40, 140, 200, 30)}}});
  veltrio::setTextRecognizerFactory(veltrio::ScriptedRecognizer::factory(script));

  std::shared_ptr<veltrio::AiDocument> document;
  try {
    document = veltrio::AiDocument::create(nullptr, image.toStdString());  // starts the engine
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  if (document->GetKYCDocList() != configured) return fail("the installed kind list differs");

  auto answer = std::make_shared<Answer>();
  QTimer::singleShot(0, [&] { document->KYCDetect(answer); });
  QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
  if (app.exec() != 0) return fail("no answer");
  const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(answer->text)).object();
  if (!json.contains("STATUS") || script->calls.size() != 1) {
    return fail("no detection answer from one recognition");
  }
  std::printf("installed host: %zu kinds; detection: %s\n", configured->size(),
              json["TYPE"].toString().toUtf8().constData());
  return 0;
}
