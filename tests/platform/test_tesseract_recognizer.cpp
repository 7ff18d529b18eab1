// Recognition with Tesseract on two rendered cards: lines in order with
// frames around the printed text, an orientation turned upright first, a
// skewed or steeply tilted page straightened with frames mapped back, a very
// large photo and a canvas wider than Tesseract takes read at a bounded size,
// ink in the alpha channel read on white, and errors (bad settings, missing
// language data) that arrive through the completion and never on stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TesseractRecognizer.h"

namespace veltrio {
namespace {

// One line printed on a fixture: the text it must read as and the pixel rectangle its ink covers,
// the reference every frame is checked against.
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

// Loads from the source tree through VELTRIO_SOURCE_DIR; a missing file is a non-fatal failure
// that returns a null image, so the test runs on and fails in its later checks.
QImage fixture(const char* name) {
  QImage image(QString(VELTRIO_SOURCE_DIR "/tests/platform/data/") + name);
  EXPECT_FALSE(image.isNull()) << name;
  return image;
}

// What one completion delivered; calls counts runs, so a second delivery of the same result shows
// as 2.
struct Outcome {
  int calls = 0;
  bool onMainThread = false;
  std::optional<RecognizedText> text;
  std::optional<std::string> error;
};

// Starts a recognition whose completion fills `outcome`.
void start(const Image& image, std::optional<ImageOrientation> orientation, Outcome& outcome) {
  // The recognizer is a temporary gone once process() returns, and the completion captures outcome
  // by reference, so outcome must live until its delivery has been waited for.
  TesseractRecognizer().process(
      image, orientation,
      [&outcome](std::optional<RecognizedText> text, std::optional<std::string> error) {
        ++outcome.calls;
        outcome.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome.text = std::move(text);
        outcome.error = std::move(error);
      });
}

// Pumps events in 50 ms slices for up to 60 s until each outcome has at least one call; running
// out of time is not reported here, the checks that follow fail instead.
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

// Runs one recognition with default settings and waits for its delivery.
Outcome recognise(const Image& image, std::optional<ImageOrientation> orientation = std::nullopt) {
  Outcome outcome;
  start(image, orientation, outcome);
  waitFor({&outcome});
  return outcome;
}

// Flattens blocks in block order, then line order, so the comparisons below depend on both orders.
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
  // The line count must match exactly, so a line split in two or a stray extra line fails here
  // before any text is compared.
  const std::vector<RecognizedLine> lines = linesOf(text);
  ASSERT_EQ(lines.size(), printed.size()) << text.text;
  std::string whole;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(printed[i].text);
    EXPECT_EQ(lines[i].text, printed[i].text);
    // Converts fixture pixels into the frame's units; with toPoints 0.5 the ink (151, 32, 318, 18)
    // becomes (75.5, 16, 159, 9).
    const QRectF ink(QPointF(printed[i].ink.topLeft()) * toPoints,
                     QSizeF(printed[i].ink.size()) * toPoints);
    // The one-point widening absorbs rounding, so the frame must cover the whole ink while the
    // next check keeps it within slack of it.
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
  // Neither completion has run straight after both were started, so delivery never happens inside
  // process().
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
  // 320 x 200 is half the fixture, so the ink sits at half its coordinates; the frames must come
  // back in the small photo's pixels, not in those of any enlarged copy.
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
  // Slack 16 allows for the reference rectangles being upright bounds of lines printed 3 degrees
  // off level.
  expectLines(*outcome.text, skewedLines, 1.0, 16);
}

// Each printed line read in order, its frame covering the ink drawn through
// `place` and not reaching far beyond it.
void expectPlacedLines(const RecognizedText& text, const std::vector<PrintedLine>& printed,
                       const QTransform& place, double slack) {
  // Each corner of the mapped ink polygon must lie in the frame widened by slack, and the frame in
  // the polygon's bounds widened by slack, so a tilted line's frame is an upright box around its
  // tilted ink.
  const std::vector<RecognizedLine> lines = linesOf(text);
  ASSERT_EQ(lines.size(), printed.size()) << text.text;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(printed[i].text);
    EXPECT_EQ(lines[i].text, printed[i].text);
    const QPolygonF ink = place.map(QPolygonF(QRectF(printed[i].ink)));
    const QRectF frame = lines[i].frame;
    for (const QPointF& corner : ink)
      EXPECT_TRUE(frame.adjusted(-slack, -slack, slack, slack).contains(corner))
          << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
          << frame.height() << " corner " << corner.x() << "," << corner.y();
    EXPECT_TRUE(ink.boundingRect().adjusted(-slack, -slack, slack, slack).contains(frame));
  }
}

// The card photographed `degrees` off level (clockwise when positive) on a
// darker table; `place` maps the card's pixels onto the photo.
QImage onTable(const QImage& card, double degrees, QTransform& place) {
  // bounds is the turned card's upright bounding box; for 10 degrees of 640 x 400 it is about
  // 699.8 x 505.0, with its left at about -69.5 where corner (0, 400) lands.
  const QTransform turn = QTransform().rotate(degrees);
  const QRectF bounds = turn.mapRect(QRectF(card.rect()));
  // Qt applies the left transform first, so the card is turned and then shifted by 40 - left and
  // 40 - top, leaving a 40-pixel margin that the 80 added to the photo's size keeps on every side.
  place = turn * QTransform::fromTranslate(40 - bounds.left(), 40 - bounds.top());
  QImage photo((bounds.size() + QSizeF(80, 80)).toSize(), QImage::Format_RGB32);
  photo.fill(qRgb(120, 110, 100));
  QPainter painter(&photo);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setTransform(place);
  painter.drawImage(0, 0, card);
  return photo;
}

struct TiltCase {
  const char* name;
  double degrees;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const TiltCase& c, std::ostream* os) { *os << c.name; }

class TiltedCard : public testing::TestWithParam<TiltCase> {};

TEST_P(TiltedCard, ReadsLikeALevelOneWithFramesOnThePhoto) {
  QTransform place;
  const QImage photo = onTable(fixture("card.png"), GetParam().degrees, place);
  const Outcome outcome = recognise(Image(photo));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectPlacedLines(*outcome.text, cardLines, place, 14);
}

// The name lambda gives each instance its case name, e.g.
// Degrees/TiltedCard.ReadsLikeALevelOneWithFramesOnThePhoto/TenClockwise.
INSTANTIATE_TEST_SUITE_P(Degrees, TiltedCard,
                         testing::Values(TiltCase{"TenClockwise", 10},
                                         TiltCase{"FifteenAnticlockwise", -15},
                                         TiltCase{"TwentyClockwise", 20}),
                         [](const testing::TestParamInfo<TiltCase>& info) {
                           return info.param.name;
                         });

// A 48 MP photo is read scaled down, whether it comes in full-size or decoded
// for reading at half its size; the frames land on the photo's own pixels.
class VeryLargePhoto : public testing::TestWithParam<bool> {};

TEST_P(VeryLargePhoto, IsReadWithFramesOnItsPixels) {
  // 8000 x 6000 is 48 000 000 pixels, under the 67 108 864 limit tested below, so it must be read
  // rather than refused.
  QImage photo(8000, 6000, QImage::Format_RGB32);
  photo.fill(qRgb(235, 235, 230));
  // The card is scaled 3 times to 1920 x 1200 and moved to (2500, 2200), ending at (4420, 3400),
  // inside the photo.
  const QTransform place = QTransform::fromScale(3, 3) * QTransform::fromTranslate(2500, 2200);
  {
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(place);
    painter.drawImage(0, 0, fixture("card.png"));
  }
  Image image(photo);
  // With true, the photo goes through JPEG in memory and comes back decoded at most kReadPixels,
  // here 4000 x 3000, while size() stays 8000 x 6000, so frames must be mapped up to the full
  // size.
  if (GetParam()) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(photo));
    // Releases the full-size pixels before the decoded copy replaces the image.
    photo = QImage();
    const std::optional<Image> decoded = Image::fromDataForReading(jpeg, kReadPixels);
    ASSERT_TRUE(decoded);
    image = *decoded;
    EXPECT_EQ(image.bitmap().size(), QSize(4000, 3000));
    EXPECT_EQ(image.size(), QSizeF(8000, 6000));
  }
  const Outcome outcome = recognise(image);
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  // Slack 40 covers the card's ink being three times larger and the photo being read scaled down.
  expectPlacedLines(*outcome.text, cardLines, place, 40);
}

INSTANTIATE_TEST_SUITE_P(Decoding, VeryLargePhoto, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Names the two instances after the way the photo arrives.
                           return info.param ? "DecodedForReading" : "FullSize";
                         });

// A canvas wider than Tesseract's 32767 pixels is read reduced, the card at
// its far end included.
TEST(TesseractRecognizer, ReadsACardOnACanvasWiderThanTesseractTakes) {
  // 33000 is over 32767; the card scaled 2.5 to 1600 x 1000 at x 31300 spans 31300 to 32900, so
  // its right end lies past the limit and a crop there would cut it.
  QImage canvas(33000, 1000, QImage::Format_Grayscale8);
  canvas.fill(Qt::white);
  const QTransform place = QTransform::fromScale(2.5, 2.5) * QTransform::fromTranslate(31300, 0);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(place);
    painter.drawImage(0, 0, fixture("card.png"));
  }
  const Outcome outcome = recognise(Image(canvas));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectPlacedLines(*outcome.text, cardLines, place, 40);
}

// Ink only in the alpha channel, every colour black: shown on white it is the
// card, and so it reads.
TEST(TesseractRecognizer, ReadsInkInTheAlphaChannelAsShownOnWhite) {
  // alpha is 255 minus the grey, so white becomes transparent and black opaque; drawn over white
  // this gives the greyscale card back, while over black every pixel would be black.
  const QImage card = fixture("card.png").convertToFormat(QImage::Format_Grayscale8);
  QImage inked(card.size(), QImage::Format_ARGB32);
  for (int y = 0; y < card.height(); ++y)
    for (int x = 0; x < card.width(); ++x)
      inked.setPixel(x, y, qRgba(0, 0, 0, 255 - qGray(card.pixel(x, y))));
  const Outcome outcome = recognise(Image(inked));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  expectLines(*outcome.text, cardLines, 1.0, 12);
}

// Faint print: Sauvola thresholding (the default) finds an empty page here,
// Otsu reads it in full.
TEST(TesseractRecognizer, ReadsAgainAPageThatFirstReadsEmpty) {
  // Grey 200 ink on a 235 background is the faint print this test is about.
  const std::vector<std::string> printed = {"GOVERNMENT OF INDIA", "Name: Ravi Kumar Sharma",
                                            "DOB: 12/08/1990", "2345 6789 0123"};
  QImage page(1000, 630, QImage::Format_RGB32);
  page.fill(qRgb(235, 235, 235));
  {
    QPainter painter(&page);
    painter.setPen(QColor(200, 200, 200));
    QFont font("DejaVu Sans");
    font.setPixelSize(36);
    painter.setFont(font);
    for (size_t i = 0; i < printed.size(); ++i)
      painter.drawText(80, 120 + int(i) * 110, QString::fromStdString(printed[i]));
  }
  // Guards that the default thresholding is still 2, Sauvola in the error table below, the case
  // this page depends on.
  ASSERT_EQ(tesseractSettings().thresholding, 2);
  const Outcome outcome = recognise(Image(page));
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  const std::vector<RecognizedLine> lines = linesOf(*outcome.text);
  ASSERT_EQ(lines.size(), printed.size()) << outcome.text->text;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, printed[i]);
    // Baselines are at 120 + i * 110 with 36-pixel text, so the allowed box runs from 50 above to
    // 20 below each baseline, 700 wide from x 70.
    EXPECT_TRUE(QRectF(70, 70 + i * 110.0, 700, 70).contains(lines[i].frame)) << printed[i];
  }
}

// Small print read once more, enlarged: what it reads lies on the line's ink,
// in points of the image given (scale 2 here), also where the page's own read
// found nothing.
TEST(TesseractRecognizer, ReadsSmallPrintEnlargedWithFramesOnItsInk) {
  QImage page(1000, 630, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    QFont font("DejaVu Sans");
    font.setPixelSize(26);
    painter.setFont(font);
    painter.drawText(60, 80, "GOVERNMENT OF INDIA");
    font.setPixelSize(7);
    painter.setFont(font);
    painter.drawText(60, 545, "Your Aadhaar No.: 8358 9146 3363");
  }
  // Union of pixels darker than 160 in rows 500 to 599, which holds the small line only, since the
  // large one sits on baseline 80.
  QRect ink;
  for (int y = 500; y < 600; ++y)
    for (int x = 0; x < 1000; ++x)
      if (qGray(page.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  // Starts from the settings in force and changes only thresholding (0, Otsu in the error table),
  // page mode 11 and the small-print height 14.
  TesseractSettings settings = tesseractSettings();
  settings.thresholding = 0;
  settings.pageSegMode = 11;
  settings.smallPrintBelow = 14;
  Outcome outcome;
  TesseractRecognizer(settings).process(
      Image(page, ImageOrientation::up, 2.0), std::nullopt,
      [&outcome](std::optional<RecognizedText> text, std::optional<std::string> error) {
        ++outcome.calls;
        outcome.text = std::move(text);
        outcome.error = std::move(error);
      });
  waitFor({&outcome});
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.text);
  // The image is at scale 2, so its ink pixels are halved into points.
  const QRectF inkPoints(QPointF(ink.topLeft()) / 2, QSizeF(ink.size()) / 2);
  int onInk = 0;
  for (const RecognizedLine& line : linesOf(*outcome.text)) {
    // Lines that do not touch the small print are skipped; each one that does must lie within 4
    // points of its ink, and at least one must.
    if (!line.frame.intersects(inkPoints)) continue;
    ++onInk;
    EXPECT_TRUE(inkPoints.adjusted(-4, -4, 4, 4).contains(line.frame))
        << line.text.value_or("") << " at " << line.frame.x() << "," << line.frame.y() << " "
        << line.frame.width() << "x" << line.frame.height();
  }
  EXPECT_GE(onInk, 1) << outcome.text->text;
}

// Everything written to stderr while `run` runs.
template <typename Run>
std::string stderrOf(Run run) {
  // Flushing before the swap keeps earlier buffered output out of the capture, and flushing after
  // run() puts its output in the file before fd 2 is restored; writes from any thread during run()
  // land there too.
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* capture = std::tmpfile();
  dup2(fileno(capture), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += char(c);
  std::fclose(capture);
  return text;
}

// Like recognise but with given settings and no orientation, and without recording the delivering
// thread.
Outcome recogniseWith(const TesseractSettings& settings, const Image& image) {
  Outcome outcome;
  TesseractRecognizer(settings).process(
      image, std::nullopt,
      [&outcome](std::optional<RecognizedText> text, std::optional<std::string> error) {
        ++outcome.calls;
        outcome.text = std::move(text);
        outcome.error = std::move(error);
      });
  waitFor({&outcome});
  return outcome;
}

// One refused setting: its case name, a function that spoils one field of default settings, and
// the exact message expected.
struct BadSettings {
  const char* name;
  void (*change)(TesseractSettings&);
  const char* error;
};

void PrintTo(const BadSettings& c, std::ostream* os) { *os << c.name; }

class RefusedSettings : public testing::TestWithParam<BadSettings> {};

// Refused when set (the settings in force stay) and through the completion of
// a recognizer given them, before any reading.
TEST_P(RefusedSettings, WhenSetAndThroughTheCompletion) {
  // Starts from default-constructed settings, so only the field changed by the case is invalid.
  TesseractSettings bad;
  GetParam().change(bad);
  const TesseractSettings before = tesseractSettings();
  // setTesseractSettings returns the message, and the language and page mode checked next show the
  // settings in force are left as they were.
  EXPECT_EQ(setTesseractSettings(bad), GetParam().error);
  EXPECT_EQ(tesseractSettings().language, before.language);
  EXPECT_EQ(tesseractSettings().pageSegMode, before.pageSegMode);
  EXPECT_EQ(checkTesseractSettings(bad), GetParam().error);

  // The refusal must come through exactly one completion, with no text.
  const Outcome outcome = recogniseWith(bad, Image(fixture("card.png")));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.text);
  EXPECT_EQ(outcome.error, GetParam().error);
}

// Each message repeats the value, so INT_MIN prints as -2147483648 and INT_MAX as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettings,
    testing::Values(
        BadSettings{"PageModeZero", [](TesseractSettings& s) { s.pageSegMode = 0; },
                    "Invalid page segmentation mode 0 (1 to 13 read text)."},
        BadSettings{"PageModeNegative", [](TesseractSettings& s) { s.pageSegMode = -1; },
                    "Invalid page segmentation mode -1 (1 to 13 read text)."},
        BadSettings{"PageModeLowest", [](TesseractSettings& s) { s.pageSegMode = INT_MIN; },
                    "Invalid page segmentation mode -2147483648 (1 to 13 read text)."},
        BadSettings{"PageModeFourteen", [](TesseractSettings& s) { s.pageSegMode = 14; },
                    "Invalid page segmentation mode 14 (1 to 13 read text)."},
        BadSettings{"ThresholdingNegative", [](TesseractSettings& s) { s.thresholding = -1; },
                    "Invalid thresholding -1 (0 Otsu, 1 local adaptive, 2 Sauvola)."},
        BadSettings{"ThresholdingThree", [](TesseractSettings& s) { s.thresholding = 3; },
                    "Invalid thresholding 3 (0 Otsu, 1 local adaptive, 2 Sauvola)."},
        BadSettings{"ThresholdingNinetyNine", [](TesseractSettings& s) { s.thresholding = 99; },
                    "Invalid thresholding 99 (0 Otsu, 1 local adaptive, 2 Sauvola)."},
        BadSettings{"EnlargementNegative", [](TesseractSettings& s) { s.enlargeTo = -1; },
                    "Invalid enlargement -1 (0 to 4096 pixels)."},
        BadSettings{"EnlargementHighest", [](TesseractSettings& s) { s.enlargeTo = INT_MAX; },
                    "Invalid enlargement 2147483647 (0 to 4096 pixels)."},
        BadSettings{"EnlargementJustOver", [](TesseractSettings& s) { s.enlargeTo = 4097; },
                    "Invalid enlargement 4097 (0 to 4096 pixels)."},
        BadSettings{"SmallPrintNegative", [](TesseractSettings& s) { s.smallPrintBelow = -1; },
                    "Invalid small-print height -1 (0 to 64 pixels)."},
        BadSettings{"SmallPrintJustOver", [](TesseractSettings& s) { s.smallPrintBelow = 65; },
                    "Invalid small-print height 65 (0 to 64 pixels)."},
        BadSettings{"LanguageEmpty", [](TesseractSettings& s) { s.language = ""; },
                    "Invalid recognition language \"\"."},
        BadSettings{"LanguageAPath", [](TesseractSettings& s) { s.language = "../eng"; },
                    "Invalid recognition language \"../eng\"."},
        BadSettings{"LanguageEndingInPlus", [](TesseractSettings& s) { s.language = "eng+"; },
                    "Invalid recognition language \"eng+\"."},
        BadSettings{"LanguageWithNul",
                    [](TesseractSettings& s) { s.language = std::string("eng\0hin", 7); },
                    "Invalid recognition language (it holds a NUL character)."},
        BadSettings{"DataPathWithNul",
                    [](TesseractSettings& s) { s.dataPath = std::string("/usr\0/tmp", 9); },
                    "Invalid recognition data path (it holds a NUL character)."}),
    [](const testing::TestParamInfo<BadSettings>& info) { return info.param.name; });

TEST(TesseractRecognizer, ErrorsArriveThroughTheCompletion) {
  const Outcome empty = recognise(Image());
  EXPECT_EQ(empty.calls, 1);
  EXPECT_FALSE(empty.text);
  EXPECT_EQ(empty.error, "The image is empty.");

  // 8193 x 8193 is 67 125 249 pixels, just over the 67 108 864 (8192 squared) limit in the
  // message.
  QImage large(8193, 8193, QImage::Format_Grayscale8);
  ASSERT_FALSE(large.isNull());
  const Outcome tooLarge = recognise(Image(large));
  EXPECT_EQ(tooLarge.error, "The image is too large (over 67108864 pixels).");

  // A side too long for Tesseract is reduced, not refused.
  QImage wide(40000, 40, QImage::Format_Grayscale8);
  // 40000 x 40 is only 1 600 000 pixels, within the limit, but its width is over 32767, so it is
  // the side length alone being handled.
  wide.fill(Qt::white);
  const Outcome reduced = recognise(Image(wide));
  EXPECT_FALSE(reduced.error) << *reduced.error;
  EXPECT_TRUE(reduced.text);
}

// Missing data is an error, for the main language, an added one and the
// orientation data of page modes 1 and 12; Tesseract's own complaints never
// reach stderr.
TEST(TesseractRecognizer, MissingLanguageDataIsAnErrorAndStderrStaysQuiet) {
  const Image card(fixture("card.png"));
  TesseractSettings noFolder;
  noFolder.dataPath = "/nonexistent/tessdata";
  TesseractSettings addedMissing;
  addedMissing.language = "eng+zzz";
  // A data folder holding English only.
  QTemporaryDir englishOnly;
  TesseractSettings orientation;
  Outcome noData, noAdded, noOrientation, reads;
  // Only these three runs are captured; reads shows the default settings still read after the two
  // failures.
  const std::string printed = stderrOf([&] {
    noData = recogniseWith(noFolder, card);
    noAdded = recogniseWith(addedMissing, card);
    reads = recogniseWith(TesseractSettings(), card);
  });
  EXPECT_EQ(printed, "");
  // Each names the folder looked in.
  EXPECT_EQ(noData.error, "No language data for \"eng\" (looked in /nonexistent/tessdata/).");
  EXPECT_FALSE(noData.text);
  ASSERT_TRUE(noAdded.error);
  // The folder looked in for the added language is not fixed here, so only the start and end of
  // the message are checked.
  EXPECT_TRUE(noAdded.error->starts_with("No language data for \"zzz\" (looked in /"))
      << *noAdded.error;
  EXPECT_TRUE(noAdded.error->ends_with("/).")) << *noAdded.error;
  EXPECT_FALSE(noAdded.text);
  ASSERT_FALSE(reads.error) << *reads.error;

  const std::string system = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
  // The test needs the system's English data to build its folder and is skipped without it.
  if (!QFile::exists(QString::fromStdString(system))) GTEST_SKIP() << "no " << system;
  // Links English alone into the temporary folder, so page mode 1 finds eng but not the osd data
  // it also needs.
  ASSERT_TRUE(QFile::link(QString::fromStdString(system), englishOnly.filePath("eng.traineddata")));
  orientation.dataPath = englishOnly.path().toStdString();
  orientation.pageSegMode = 1;
  noOrientation = recogniseWith(orientation, card);
  EXPECT_EQ(noOrientation.error,
            "No language data for \"osd\" (looked in " + orientation.dataPath + "/).");
}

}  // namespace
}  // namespace veltrio
