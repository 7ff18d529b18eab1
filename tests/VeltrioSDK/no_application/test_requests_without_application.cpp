// Requests in a program without a Qt application object: nothing could
// deliver a recognition's completion, so they answer at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "VeltrioSDK/AiDocument.h"
#include "platform/ScriptedRecognizer.h"

namespace veltrio {
namespace {

// The asset reader maps a name such as "DocConfig.quendal" to DocConfig.json in this folder.
const QString kConfig = QStringLiteral(VELTRIO_SOURCE_DIR "/examples/config/");

// Keeps each text answer in the order it arrived.
struct Answers : AiDocument::ResponseCallback {
  void accept(const std::string& response) override { got.push_back(response); }
  std::vector<std::string> got;
};

struct Results : AiDocument::i_ResponseCallback {
  void accept(std::shared_ptr<ResultDocument> response) override { got.push_back(response); }
  std::vector<std::shared_ptr<ResultDocument>> got;
};

TEST(RequestsWithoutApplication, AnswerTheEmptyTextAtOnceWithoutRecognising) {
  // Holds only when no test in this program creates a QCoreApplication.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  QTemporaryDir dir;
  // Keeps anything cached during the test inside the temporary folder.
  qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
  AiDocument::setAssetReader([](const QString& asset) {
    QFile file(kConfig + asset.chopped(QStringLiteral(".quendal").size()) + ".json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << asset.toStdString();
    return file.readAll();
  });
  // Text that a recognition would deliver; the empty script->calls checked at the end shows it was
  // never asked for.
  auto script = std::make_shared<ScriptedRecognizer::Script>();
  script->result =
      ScriptedRecognizer::textOf({{{"INCOME TAX DEPARTMENT", QRectF(20, 20, 240, 20)}}});
  setTextRecognizerFactory(ScriptedRecognizer::factory(script));
  QImage page(400, 260, QImage::Format_RGB32);
  page.fill(Qt::white);
  const QString path = dir.filePath("card.png");
  ASSERT_TRUE(page.save(path, "PNG"));

  auto document = AiDocument::create(nullptr, path.toStdString());
  ASSERT_NE(AiDocument::classifierHandle, nullptr);
  auto answers = std::make_shared<Answers>();
  auto results = std::make_shared<Results>();
  document->KYCExtract(answers);
  document->KYCDetect(answers);
  document->KYCVerify("PAN", answers);
  document->internal_Extract(results);
  // All three text requests are answered with an empty string and the result request with nullptr,
  // before the calls return.
  EXPECT_EQ(answers->got, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(results->got, (std::vector<std::shared_ptr<ResultDocument>>{nullptr}));
  EXPECT_TRUE(script->calls.empty());
  EXPECT_FALSE(document->OCR_DONE);
  // Cleared so that tests run after this one do not see the scripted recognizer or the reader.
  setTextRecognizerFactory({});
  AiDocument::setAssetReader({});
}

}  // namespace
}  // namespace veltrio
