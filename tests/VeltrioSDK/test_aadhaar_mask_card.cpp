// End to end on a sample Aadhaar card with the default (Tesseract)
// recognizer: the automatic screen hides the number, and it no longer reads
// back from the written image.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/AadhaarNumberSearch.h"
#include "VeltrioSDK/Config.h"

namespace {

const char* kCards = VELTRIO_SOURCE_DIR "/examples/cards/";

struct Answer : veltrio::AadhaarMaskDelegate {
  void AadhaarMask(bool, const std::string& response) override { text = response; }
  std::string text;
};

template <typename Done>
bool eventually(Done done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// What the default recognizer reads in `image`; none when it reads nothing.
std::optional<veltrio::RecognizedText> recognise(const veltrio::Image& image) {
  std::optional<veltrio::RecognizedText> read;
  bool done = false;
  auto recognizer = veltrio::makeTextRecognizer();
  recognizer->process(image, std::nullopt,
                      [&](std::optional<veltrio::RecognizedText> text, std::optional<std::string>) {
                        read = std::move(text);
                        done = true;
                      });
  eventually([&] { return done; }, 120000);
  return read;
}

// The number boxes the card generator recorded for `file`.
std::vector<QRect> numberBoxes(const QString& file) {
  QFile truth(QString(kCards) + "truth.json");
  if (!truth.open(QIODevice::ReadOnly)) return {};
  std::vector<QRect> boxes;
  for (const auto& entry : QJsonDocument::fromJson(truth.readAll())["cards"].toArray()) {
    const QJsonObject card = entry.toObject();
    if (card["file"].toString() != file) continue;
    for (const auto& value : card["aadhaarBoxes"].toArray()) {
      const QJsonObject b = value.toObject();
      boxes.emplace_back(b["x"].toInt(), b["y"].toInt(), b["width"].toInt(), b["height"].toInt());
    }
  }
  return boxes;
}

}  // namespace

TEST(MaskCard, NumberIsGrayAndNoLongerReads) {
  const QString source = QString(kCards) + "aadhaar_front.jpg";
  if (!QFile::exists(source)) GTEST_SKIP() << "no sample card at " << source.toStdString();
  const auto boxes = numberBoxes("aadhaar_front.jpg");
  ASSERT_FALSE(boxes.empty());
  auto original = veltrio::Image::fromFile(source);
  ASSERT_TRUE(original);
  auto before = recognise(*original);
  if (!before) GTEST_SKIP() << "the default recognizer reads nothing here";
  ASSERT_FALSE(veltrio::findNumberLines(*before).empty()) << before->text;

  veltrio::Config::AadhaarMasking::MaskMode = veltrio::Config::MASKMODE::AUTOMATIC;
  veltrio::Config::AadhaarMasking::MaskType = veltrio::Config::MASKTYPE::FULL;
  QTemporaryDir dir;
  const QString path = dir.filePath("card-front.jpg");
  ASSERT_TRUE(QFile::copy(source, path));

  auto document = veltrio::AiDocument::create(nullptr, path.toStdString());
  auto answer = std::make_shared<Answer>();
  veltrio::AadhaarMask screen;
  screen.DocumenId = document->ID;
  screen.delegate = answer;
  screen.resize(400, 700);
  screen.present();
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }, 120000));
  ASSERT_EQ(screen.MaskType, "AUTO");
  screen.btnComplete->click();
  const QJsonObject result =
      QJsonDocument::fromJson(QByteArray::fromStdString(answer->text)).object();
  EXPECT_TRUE(result["STATUS"].toBool());
  EXPECT_GE(result["MASK_DATA"]["COUNT"].toInt(), 1);

  auto masked = veltrio::Image::fromFile(path);
  ASSERT_TRUE(masked);
  const QImage pixels = masked->bitmap();
  const QColor gray = veltrio::Config::AadhaarMasking::MaskColor;
  for (const QRect& box : boxes) {
    for (QPoint p : {box.center(), box.topLeft() + QPoint(box.width() / 5, box.height() / 2),
                     box.topRight() + QPoint(-box.width() / 5, box.height() / 2)}) {
      QColor c = pixels.pixelColor(p);
      EXPECT_LE(std::abs(c.red() - gray.red()) + std::abs(c.green() - gray.green()) +
                    std::abs(c.blue() - gray.blue()),
                24)
          << "at " << p.x() << "," << p.y();
    }
  }

  auto reread = recognise(*masked);
  ASSERT_TRUE(reread);
  EXPECT_FALSE(reread->blocks.empty());  // the rest of the card still reads
  EXPECT_TRUE(veltrio::findNumberLines(*reread).empty()) << reread->text;
}
