// Recognition with Tesseract on two rendered cards: lines in order with
// frames around the printed text, an orientation turned upright first, a
// skewed page straightened with frames mapped back, and errors that arrive
// through the completion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTransform>
#include <string>
#include <vector>

#include "platform/TesseractRecognizer.h"

namespace veltrio {
namespace {

struct PrintedLine {
  std::string text;
  QRect ink;  // the pixels of the printed line
};

// tests/platform/data/card.png, 640 x 400.
const std::vector<PrintedLine> cardLines = {
    {"GOVERNMENT OF INDIA", QRect(151, 32, 318, 18)},
    {"Ravi Kumar Sharma", QRect(202, 134, 213, 16)},
    {"DOB: 12/08/1990", QRect(202, 184, 187, 18)},
    {"2345 6789 0123", QRect(163, 304, 320, 27)},
};

// tests/platform/data/skewed.png, 1000 x 630, printed turned 3 degrees.
const std::vector<PrintedLine> skewedLines = {
    {"GOVERNMENT OF INDIA", QRect(76, 13, 403, 45)},
    {"Unique Identification Authority", QRect(74, 68, 518, 58)},
    {"Name: Ravi Kumar Sharma", QRect(71, 124, 453, 49)},
    {"Father: Mohan Lal Sharma", QRect(68, 180, 439, 48)},
    {"DOB: 12/08/1990", QRect(65, 236, 290, 40)},
    {"Gender: Male", QRect(62, 293, 223, 36)},
    {"Address: 14 Park Street", QRect(57, 348, 398, 46)},
    {"Lucknow Uttar Pradesh 226001", QRect(57, 404, 526, 53)},
    {"2345 6789 0123", QRect(53, 460, 276, 39)},
    {"Issued: 01/02/2015", QRect(51, 516, 321, 42)},
};

QImage fixture(const char* name) {
  QImage image(QString(VELTRIO_SOURCE_DIR "/tests/platform/data/") + name);
  EXPECT_FALSE(image.isNull()) << name;
  return image;
}

struct Outcome {
  int calls = 0;
  bool onMainThread = false;
  std::optional<RecognizedText> text;
  std::optional<std::string> error;
};

// Starts a recognition whose completion fills `outcome`.
void start(const Image& image, std::optional<ImageOrientation> orientation, Outcome& outcome) {
  TesseractRecognizer().process(
      image, orientation,
      [&outcome](std::optional<RecognizedText> text, std::optional<std::string> error) {
        ++outcome.calls;
        outcome.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome.text = std::move(text);
        outcome.error = std::move(error);
      });
}

void waitFor(const std::vector<Outcome*>& outcomes) {
  const auto allDone = [&] {
    for (const Outcome* o : outcomes)
      if (o->calls == 0) return false;
    return true;
  };
  QDeadlineTimer deadline(60000);
  while (!allDone() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();  // a second delivery would show now
}

Outcome recognise(const Image& image, std::optional<ImageOrientation> orientation = std::nullopt) {
  Outcome outcome;
  start(image, orientation, outcome);
  waitFor({&outcome});
  return outcome;
}

std::vector<RecognizedLine> linesOf(const RecognizedText& text) {
  std::vector<RecognizedLine> lines;
  for (const RecognizedBlock& block : text.blocks)
    lines.insert(lines.end(), block.lines.begin(), block.lines.end());
  return lines;
}

// Each printed line read in order, its frame covering the ink (a fill over
// the frame hides the whole line) and not reaching far beyond it.
void expectLines(const RecognizedText& text, const std::vector<PrintedLine>& printed,
                 double toPoints, double slack) {
  const std::vector<RecognizedLine> lines = linesOf(text);
  ASSERT_EQ(lines.size(), printed.size()) << text.text;
  std::string whole;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(printed[i].text);
    EXPECT_EQ(lines[i].text, printed[i].text);
    const QRectF ink(QPointF(printed[i].ink.topLeft()) * toPoints,
                     QSizeF(printed[i].ink.size()) * toPoints);
    EXPECT_TRUE(lines[i].frame.adjusted(-1, -1, 1, 1).contains(ink))
        << "frame " << lines[i].frame.x() << "," << lines[i].frame.y() << " "
        << lines[i].frame.width() << "x" << lines[i].frame.height();
    EXPECT_TRUE(ink.adjusted(-slack, -slack, slack, slack).contains(lines[i].frame));
    whole += (i ? "\n" : "") + printed[i].text;
  }
  EXPECT_EQ(text.text, whole);
}

TEST(TesseractRecognizer, ReadsACardLineByLineOnTheMainThread) {
  const Image card(fixture("card.png"));
  Outcome first, second;  // two at once, on two workers
  start(card, std::nullopt, first);
  start(card, std::nullopt, second);
  EXPECT_EQ(first.calls + second.calls, 0);
  waitFor({&first, &second});
  for (const Outcome* outcome : {&first, &second}) {
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_FALSE(outcome->error) << *outcome->error;
    ASSERT_TRUE(outcome->text);
    expectLines(*outcome->text, cardLines, 1.0, 12);
  }
}

TEST(TesseractRecognizer, TurnsTheImageUprightAndGivesFramesInPoints) {
  // Stored turned a quarter clockwise, so shown turned back (left), at scale 2.
  const QImage stored = fixture("card.png").transformed(QTransform().rotate(90));
  const Outcome outcome =
      recognise(Image(stored, ImageOrientation::left, 2.0), ImageOrientation::left);
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectLines(*outcome.text, cardLines, 0.5, 6);
}

TEST(TesseractRecognizer, EnlargesASmallPhotoAndGivesFramesOnItsOwnPixels) {
  const QImage small =
      fixture("card.png").scaled(320, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const Outcome outcome = recognise(Image(small));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectLines(*outcome.text, cardLines, 0.5, 6);
}

TEST(TesseractRecognizer, StraightensASkewedPageAndMapsFramesBack) {
  const Outcome outcome = recognise(Image(fixture("skewed.png")));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectLines(*outcome.text, skewedLines, 1.0, 16);
}

TEST(TesseractRecognizer, ErrorsArriveThroughTheCompletion) {
  const Outcome empty = recognise(Image());
  EXPECT_EQ(empty.calls, 1);
  EXPECT_FALSE(empty.text);
  EXPECT_EQ(empty.error, "The image is empty.");

  QImage wide(40000, 1, QImage::Format_Grayscale8);
  const Outcome large = recognise(Image(wide));
  EXPECT_EQ(large.error, "The image is too large.");

  const TesseractSettings saved = tesseractSettings();
  TesseractSettings settings = saved;
  settings.dataPath = "/nonexistent/tessdata";
  setTesseractSettings(settings);
  const Outcome noData = recognise(Image(fixture("card.png")));
  settings = saved;
  settings.language = "../eng";
  setTesseractSettings(settings);
  const Outcome badLanguage = recognise(Image(fixture("card.png")));
  setTesseractSettings(saved);
  EXPECT_EQ(noData.calls, 1);
  EXPECT_FALSE(noData.text);
  EXPECT_EQ(noData.error, "No language data for \"eng\".");
  EXPECT_EQ(badLanguage.error, "Invalid recognition language \"../eng\".");
}

}  // namespace
}  // namespace veltrio
