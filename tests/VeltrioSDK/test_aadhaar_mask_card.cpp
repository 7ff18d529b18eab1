// End to end with the default (Tesseract) recognizers: the automatic screen
// hides the number on a sample card and on a page that repeats it in small
// print (in several fonts and sizes: covered, or an honest failure), and no
// group of it reads back from the written image.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/TesseractRecognizer.h"

#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/AadhaarNumberSearch.h"
#include "VeltrioSDK/Config.h"
#include "../support/small_print_card.h"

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

// What `recognizers` (the default one when none are given) read in `image`,
// all at once; none for a read that gives nothing.
std::vector<std::optional<veltrio::RecognizedText>> recogniseAll(
    const veltrio::Image& image,
    std::vector<std::unique_ptr<veltrio::TextRecognizer>> recognizers) {
  if (recognizers.empty()) recognizers.push_back(veltrio::makeTextRecognizer());
  std::vector<std::optional<veltrio::RecognizedText>> read(recognizers.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < recognizers.size(); ++i) {
    recognizers[i]->process(
        image, std::nullopt,
        [&, i](std::optional<veltrio::RecognizedText> text, std::optional<std::string>) {
          read[i] = std::move(text);
          ++done;
        });
  }
  eventually([&] { return done == recognizers.size(); }, 240000);
  return read;
}

std::optional<veltrio::RecognizedText> recognise(const veltrio::Image& image) {
  return recogniseAll(image, {}).front();
}

// Runs the automatic screen on the file at `path` and completes it; the
// answer, or an empty object when the screen never reached a result.
QJsonObject maskAutomatically(const QString& path) {
  veltrio::Config::AadhaarMasking::MaskMode = veltrio::Config::MASKMODE::AUTOMATIC;
  veltrio::Config::AadhaarMasking::MaskType = veltrio::Config::MASKTYPE::FULL;
  veltrio::Config::AadhaarMasking::MaskAllAadhaarNumber = true;
  auto document = veltrio::AiDocument::create(nullptr, path.toStdString());
  auto answer = std::make_shared<Answer>();
  veltrio::AadhaarMask screen;
  screen.DocumenId = document->ID;
  screen.delegate = answer;
  screen.resize(400, 700);
  screen.present();
  if (!eventually([&] { return screen.MaskSuccess; }, 240000)) return {};
  screen.btnComplete->click();
  return QJsonDocument::fromJson(QByteArray::fromStdString(answer->text)).object();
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

  QTemporaryDir dir;
  const QString path = dir.filePath("card-front.jpg");
  ASSERT_TRUE(QFile::copy(source, path));
  const QJsonObject result = maskAutomatically(path);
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

TEST(MaskCard, SmallPrintCopyOfTheNumberIsMaskedToo) {
  // The number large, then again in small print under the address.
  QImage page(1000, 630, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    painter.setPen(Qt::black);
    QFont font("DejaVu Sans");
    font.setPixelSize(26);
    painter.setFont(font);
    painter.drawText(60, 80, "GOVERNMENT OF INDIA");
    painter.drawText(60, 180, "Ravi Kumar Sharma");
    painter.drawText(60, 230, "DOB: 14/03/1988");
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(330, 420, "4512 7788 3094");
    font.setBold(false);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(60, 520, "Address: 12 Lake Road, Pune 411001");
    painter.drawText(60, 545, "Your Aadhaar No.: 4512 7788 3094");
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("small-print.png");
  ASSERT_TRUE(page.save(path));

  const QJsonObject result = maskAutomatically(path);
  ASSERT_TRUE(result["STATUS"].toBool()) << QJsonDocument(result).toJson().toStdString();
  EXPECT_GE(result["MASK_DATA"]["COUNT"].toInt(), 2);

  // Tesseract's own defaults (Otsu) in four layouts read no group back.
  auto masked = veltrio::Image::fromFile(path);
  ASSERT_TRUE(masked);
  std::vector<std::unique_ptr<veltrio::TextRecognizer>> readers;
  const std::vector<int> layouts{3, 4, 6, 11};
  for (int layout : layouts) {
    veltrio::TesseractSettings settings = veltrio::tesseractSettings();
    settings.thresholding = 0;
    settings.pageSegMode = layout;
    readers.push_back(std::make_unique<veltrio::TesseractRecognizer>(settings));
  }
  const auto reads = recogniseAll(*masked, std::move(readers));
  for (std::size_t i = 0; i < reads.size(); ++i) {
    ASSERT_TRUE(reads[i]) << "layout " << layouts[i];
    EXPECT_NE(reads[i]->text.find("Pune"), std::string::npos) << reads[i]->text;
    for (const char* group : {"4512", "7788", "3094"}) {
      EXPECT_EQ(reads[i]->text.find(group), std::string::npos)
          << group << " reads in layout " << layouts[i] << ":\n"
          << reads[i]->text;
    }
  }
}

struct SmallPrintCase {
  std::string name;
  QString family;
  int pixels;
};

void PrintTo(const SmallPrintCase& c, std::ostream* os) { *os << c.name; }

class SmallPrintCopy : public testing::TestWithParam<SmallPrintCase> {};

// How well small print reads differs between processors, so the promise
// tested is the one that holds on any: the copy is covered, or the answer
// is the honest failure with the file as it was.
TEST_P(SmallPrintCopy, IsFilledOrTheMaskFailsHonestly) {
  QFont font(GetParam().family);
  if (QFontInfo(font).family() != GetParam().family)
    GTEST_SKIP() << GetParam().family.toStdString() << " is not installed";
  const QImage page = veltrio_test::smallPrintCard(font, GetParam().pixels);
  // The ink of the small copy of the number (its label may stay).
  font.setPixelSize(GetParam().pixels);
  const int numberLeft =
      veltrio_test::kSmallPrintLeft + QFontMetrics(font).horizontalAdvance("Your Aadhaar No.: ");
  QRect copy;
  for (int y = 530; y < 560; ++y)
    for (int x = numberLeft; x < 1000; ++x)
      if (qGray(page.pixel(x, y)) < 128) copy |= QRect(x, y, 1, 1);
  ASSERT_FALSE(copy.isEmpty());

  // Documents are found by their file name: one of its own for each page.
  QTemporaryDir dir;
  const QString path = dir.filePath(QString::fromStdString("copy-" + GetParam().name + ".png"));
  ASSERT_TRUE(page.save(path));
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();

  const QJsonObject result = maskAutomatically(path);
  ASSERT_FALSE(result.isEmpty()) << "no answer";
  EXPECT_EQ(result["MASK_DATA"]["MASK_METHOD"].toString(),
            result["STATUS"].toBool() ? "AUTO" : "MANUAL");
  if (!result["STATUS"].toBool()) {
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    return;
  }
  EXPECT_EQ(result["DESCRIPTION"].toString(), "MASKING SUCCESS");
  auto masked = veltrio::Image::fromFile(path);
  ASSERT_TRUE(masked);
  const QImage pixels = masked->bitmap();
  int ink = 0;
  for (int y = copy.top(); y <= copy.bottom(); ++y)
    for (int x = copy.left(); x <= copy.right(); ++x)
      if (qGray(pixels.pixel(x, y)) < 100) ++ink;
  EXPECT_EQ(ink, 0) << "the small copy still shows after a success";
}

INSTANTIATE_TEST_SUITE_P(Fonts, SmallPrintCopy,
                         testing::Values(SmallPrintCase{"FreeSans10", "FreeSans", 10},
                                         SmallPrintCase{"FreeSans12", "FreeSans", 12},
                                         SmallPrintCase{"DejaVuSans11", "DejaVu Sans", 11},
                                         SmallPrintCase{"FreeSans8", "FreeSans", 8}),
                         [](const auto& info) { return info.param.name; });
