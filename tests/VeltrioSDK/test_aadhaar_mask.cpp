// The masking screen on the offscreen platform: loading, the automatic step
// with scripted recognizers (the first read and the check of the masked
// page), manual masking with injected pointer events, Reset, Cancel and
// Complete answers, and writing the image back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <filesystem>
#include <string>

#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/Config.h"
#include "VeltrioSDK/ImageView.h"
#include "VeltrioSDK/MaskedImageWriter.h"
#include "VeltrioSDK/PolygonMaskView.h"
#include "platform/ScriptedRecognizer.h"

// Lets googletest print QString values as quoted text when an assertion fails.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using veltrio::AadhaarMask;
using veltrio::Config;
using veltrio::RecognizedLine;

namespace {

// The mask colour set for every test; filled pixels are compared with it through near().
const QColor kGray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

// A delegate that records each answer's flag and text in order, so tests can count the answers and
// read the last one.
struct Recorded : veltrio::AadhaarMaskDelegate {
  void AadhaarMask(bool flag, const std::string& response) override {
    calls.push_back({flag, response});
  }
  std::vector<std::pair<bool, std::string>> calls;
};

// Text that is not a JSON object gives an empty object, so the lookups that follow see undefined
// values and the test fails on them rather than crashing.
QJsonObject json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// A member of the answer's "MASK_DATA".
QJsonValue data(const QJsonObject& answer, const char* key) {
  return answer["MASK_DATA"].toObject()[key];
}

// Compares red, green and blue within a tolerance (12 by default) and ignores alpha, so that JPEG
// rounding and scaled rendering still match. For example, (128, 128, 128) against (137, 120, 130)
// is near.
bool near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// A checking recognizer that delivers its reads in turn (the last one again
// once they run out); an empty text when there are none. Counts its calls.
class TurnRecognizer : public veltrio::TextRecognizer {
 public:
  struct Read {
    std::vector<RecognizedLine> lines;
    std::optional<std::string> error;
  };
  // Shared by the test and every recognizer the factory makes; calls counts the process calls
  // across all of them.
  struct Turns {
    std::deque<Read> reads;
    int calls = 0;
  };
  explicit TurnRecognizer(std::shared_ptr<Turns> turns) : turns_(std::move(turns)) {}
  void process(const veltrio::Image&, std::optional<veltrio::ImageOrientation>,
               Completion done) override {
    ++turns_->calls;
    Read read;
    // The front read is delivered but the last one is kept, so reads {A, B} give A, then B, then B
    // again for every later call.
    if (!turns_->reads.empty()) {
      read = turns_->reads.front();
      if (turns_->reads.size() > 1) turns_->reads.pop_front();
    }
    // The answer is posted to the main thread instead of being given inside process, so a test
    // only sees it once the event loop runs, for instance through eventually().
    veltrio::postToMainThread([read, done = std::move(done)] {
      if (read.error) return done(std::nullopt, read.error);
      done(veltrio::ScriptedRecognizer::textOf({read.lines}), std::nullopt);
    });
  }

 private:
  std::shared_ptr<Turns> turns_;
};

// Drives the event loop until `done` holds; false after `ms` milliseconds.
template <typename Done>
bool eventually(Done done, int ms = 5000) {
  // Each round waits up to 20 ms for events, so the loop does not spin while it waits for an
  // answer.
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Every test gets the default settings, a fresh folder with a white test
// image and a recognizer that delivers what the test scripts.
class MaskScreen : public testing::Test {
 protected:
  void SetUp() override {
    // These settings are process-wide statics, so every test starts again from automatic mode,
    // full fill, all numbers, gray and number extraction.
    Config::AadhaarMasking::MaskMode = Config::MASKMODE::AUTOMATIC;
    Config::AadhaarMasking::MaskType = Config::MASKTYPE::FULL;
    Config::AadhaarMasking::MaskAllAadhaarNumber = true;
    Config::AadhaarMasking::MaskColor = kGray;
    Config::AadhaarMasking::EXTRACT_AADHAAR_NUMBER = true;
    script = std::make_shared<veltrio::ScriptedRecognizer::Script>();
    // The first read fails by default, so automatic mode falls back to manual unless a test
    // scripts some text.
    script->error = "scripted: no text";
    veltrio::setTextRecognizerFactory(veltrio::ScriptedRecognizer::factory(script));
    // The check of a masked page reads nothing unless a test says otherwise.
    turns = std::make_shared<TurnRecognizer::Turns>();
    // Every checking recognizer made shares this test's Turns, so its reads and calls are seen by
    // the test.
    veltrio::setCheckingRecognizerFactory(
        [turns = turns]() { return std::make_unique<TurnRecognizer>(turns); });
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    // Cleared so that later tests do not get recognizers tied to this fixture's script and turns.
    veltrio::setTextRecognizerFactory({});
    veltrio::setCheckingRecognizerFactory({});
  }

  // A white image file with a black mark in its top left corner.
  std::string writeImage(
      const QString& name, QSize size, const char* format = "PNG",
      QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The 10 by 10 black mark shows which way the image is turned, and whether a fill reached the
    // corner.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) image.setPixelColor(x, y, Qt::black);
    // Documents stay registered for the process: every file gets its own ID.
    static int serial = 0;
    QString path = dir.filePath(QString::number(++serial) + "-" + name);
    QImageWriter writer(path, format);
    writer.setTransformation(turn);
    // Quality 100 keeps the white, black and gray close enough for near() after a JPEG round trip.
    if (format == QByteArray("JPEG")) writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path.toStdString();
  }

  std::shared_ptr<veltrio::AiDocument> document(const std::string& path) {
    return veltrio::AiDocument::create(nullptr, path);
  }

  // Presents a screen for `doc` and lets it load.
  void present(const std::shared_ptr<veltrio::AiDocument>& doc) {
    screen.DocumenId = doc->ID;
    screen.delegate = delegate;
    screen.resize(400, 700);
    // The spy is made before present() so that toasts raised while the screen loads are caught
    // too.
    toasts = std::make_unique<QSignalSpy>(&screen, &AadhaarMask::toastRaised);
    screen.present();
    // One pass of events lets loading finish; an answer posted by a recognizer may need further
    // passes.
    QCoreApplication::processEvents();
  }

  // Hands the screen a detection result of kind `type` for a document that
  // recognised `lines`.
  void detect(const std::shared_ptr<veltrio::AiDocument>& doc, const std::string& type,
              std::vector<std::vector<RecognizedLine>> lines) {
    // The recognised text is set before the result is handed over, so that the screen finds the
    // lines when accept() runs; the result carries only the document kind.
    doc->OCR_DATA = veltrio::ScriptedRecognizer::textOf(std::move(lines));
    auto result = std::make_shared<veltrio::ResultDocument>();
    result->documentName = type;
    screen.accept(result);
  }

  std::vector<QString> toastTexts() const {
    std::vector<QString> out;
    // Each emission's first argument is the toast text.
    for (const auto& args : *toasts) out.push_back(args.at(0).toString());
    return out;
  }

  // The last answer, which must exist.
  QJsonObject answer() {
    // A missing answer is recorded as a failure and an empty object is returned, so the checks
    // that follow fail instead of reading past the end.
    EXPECT_FALSE(delegate->calls.empty());
    return delegate->calls.empty() ? QJsonObject() : json(delegate->calls.back().second);
  }

  QImage fileImage(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    // Applies the file's orientation tag, so pixels are compared as the image is shown.
    reader.setAutoTransform(true);
    return reader.read();
  }

  QByteArray fileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  // QTest clicks at the centre of the widget by default.
  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Masks `doc` by hand on a second screen; its answer, empty unless it
  // answered exactly once.
  QJsonObject maskOnAnotherScreen(const std::shared_ptr<veltrio::AiDocument>& doc,
                                  std::string* reason = nullptr) {
    // Tests call this in manual mode, where Mask paints the starting shape at once and Complete
    // writes it without waiting for events.
    AadhaarMask again;
    auto recorded = std::make_shared<Recorded>();
    again.DocumenId = doc->ID;
    again.delegate = recorded;
    again.resize(400, 700);
    again.present();
    click(again.btnMask);
    click(again.btnComplete);
    // Copied before the second screen goes out of scope.
    if (reason) *reason = again.failureReason;
    EXPECT_EQ(recorded->calls.size(), 1u);
    return recorded->calls.size() == 1 ? json(recorded->calls[0].second) : QJsonObject();
  }

  QTemporaryDir dir;
  std::shared_ptr<veltrio::ScriptedRecognizer::Script> script;
  std::shared_ptr<TurnRecognizer::Turns> turns;
  std::shared_ptr<Recorded> delegate = std::make_shared<Recorded>();
  AadhaarMask screen;
  // Declared after screen, so the spy is destroyed before the object it watches.
  std::unique_ptr<QSignalSpy> toasts;
};

}  // namespace

TEST_F(MaskScreen, MissingOrUnknownIdToastsAndDismissesSilently) {
  // An image exists but no document is made for it, and no ID is set on the screen.
  std::string path = writeImage("nobody.png", {100, 60});
  screen.delegate = delegate;
  QSignalSpy spy(&screen, &AadhaarMask::toastRaised);
  screen.present();
  EXPECT_FALSE(screen.isVisible());
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toString(), "Document Id is missing");

  AadhaarMask other;
  other.DocumenId = "no-such-document-id";
  other.delegate = delegate;
  QSignalSpy otherSpy(&other, &AadhaarMask::toastRaised);
  other.present();
  EXPECT_FALSE(other.isVisible());
  ASSERT_EQ(otherSpy.size(), 1);
  EXPECT_EQ(otherSpy[0][0].toString(), "Invalid Document Id");
  EXPECT_TRUE(delegate->calls.empty());
  // The file still begins with the PNG signature, so it was not rewritten in another format.
  EXPECT_EQ(fileBytes(path).left(4), QByteArray("\x89PNG"));
}

TEST_F(MaskScreen, ManualFromTheStartPaintsTheMiddleBand) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("manual.png", {400, 200});
  present(document(path));
  ASSERT_TRUE(screen.polygonMaskView);
  EXPECT_TRUE(screen.btnMask->isVisible());
  // Before any Mask click the editor's shape is the screen's starting vertices.
  EXPECT_EQ(screen.InitialMaskVertices, screen.polygonMaskView->cropVertices);
  EXPECT_TRUE(script->calls.empty());  // manual mode recognises nothing

  click(screen.btnMask);
  click(screen.btnComplete);
  EXPECT_FALSE(screen.isVisible());
  ASSERT_EQ(delegate->calls.size(), 1u);
  // Complete answers with the flag set, whereas Cancel answers with it cleared.
  EXPECT_TRUE(delegate->calls[0].first);
  QJsonObject a = answer();
  EXPECT_TRUE(a["STATUS"].toBool());
  EXPECT_TRUE(a["MASK_STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "");
  // The mask is written back in place, so MASK_PATH is the document's own file.
  EXPECT_EQ(a["MASK_PATH"].toString().toStdString(), path);
  EXPECT_EQ(data(a, "COUNT").toInt(), 1);
  EXPECT_EQ(data(a, "AADHAAR_NO").toString(), "");
  EXPECT_EQ(data(a, "MASK_METHOD").toString(), "MANUAL");

  // Written as PNG again: the band w/4..3w/4, 0.35h..0.65h.
  EXPECT_EQ(fileBytes(path).left(4), QByteArray("\x89PNG"));
  QImage out = fileImage(path);
  ASSERT_EQ(out.size(), QSize(400, 200));
  // For 400 by 200 the band is x 100..300 and y 70..130: (105, 75) and (294, 124) lie just inside
  // its corners, while (95, 100), (200, 65) and (200, 135) lie just outside.
  EXPECT_TRUE(near(out.pixelColor(200, 100), kGray));
  EXPECT_TRUE(near(out.pixelColor(105, 75), kGray));
  EXPECT_TRUE(near(out.pixelColor(294, 124), kGray));
  EXPECT_TRUE(near(out.pixelColor(95, 100), Qt::white));
  EXPECT_TRUE(near(out.pixelColor(200, 65), Qt::white));
  EXPECT_TRUE(near(out.pixelColor(200, 135), Qt::white));
  // The corner mark lies outside the band and stays black.
  EXPECT_TRUE(near(out.pixelColor(3, 3), Qt::black));
}

TEST_F(MaskScreen, ThreeMasksOverOnePlaceCountThree) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  present(document(writeImage("thrice.png", {300, 300})));
  // Each click counts once, even when all three paint the same place.
  for (int i = 0; i < 3; ++i) click(screen.btnMask);
  click(screen.btnComplete);
  EXPECT_EQ(data(answer(), "COUNT").toInt(), 3);
}

TEST_F(MaskScreen, FailedRecognitionFallsBackToADraggedPolygon) {
  // In automatic mode the default scripted read fails, so the screen falls back to manual masking
  // with a toast.
  std::string path = writeImage("fallback.png", {400, 400});
  present(document(path));
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));
  EXPECT_EQ(toastTexts(), std::vector<QString>{"Unknown Document\nCan manually mask"});
  EXPECT_EQ(screen.MaskType, "MANUAL");
  EXPECT_EQ(screen.MaskDescription, "AUTOMATED MASKING FAILED");
  ASSERT_TRUE(screen.polygonMaskView);
  EXPECT_TRUE(screen.btnMask->isVisible());

  // Drag the shape so that its top left vertex sits on the image's origin.
  auto* editor = screen.polygonMaskView.data();
  editor->grab();  // the handles of the last drawing
  // The press is taken between opposite vertices, inside the shape, and the move shifts it by the
  // offset from vertex 0 to the top left of boundingRect.
  QPointF from = (editor->cropVertices[0] + editor->cropVertices[2]) / 2;
  QPointF to = from - (editor->cropVertices[0] - editor->boundingRect->topLeft());
  QTest::mousePress(editor, Qt::LeftButton, {}, from.toPoint());
  QTest::mouseMove(editor, to.toPoint());
  QTest::mouseRelease(editor, Qt::LeftButton, {}, to.toPoint());
  // A tolerance of 2 allows for rounding from widget to image pixels.
  auto onImage = screen.mapPointsToImageCoordinates(editor->cropVertices);
  EXPECT_NEAR(onImage[0].x(), 0, 2);
  EXPECT_NEAR(onImage[0].y(), 0, 2);

  click(screen.btnMask);
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_TRUE(a["STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "AUTOMATED MASKING FAILED");
  EXPECT_EQ(data(a, "MASK_METHOD").toString(), "MANUAL");
  QImage out = fileImage(path);
  // The starting band on 400 by 400 is x 100..300 and y 140..260 (200 by 120); after the drag it
  // covers 0..200 by 0..120, so (210, 60) and (100, 130) stay white.
  EXPECT_TRUE(near(out.pixelColor(5, 5), kGray));      // the mark is covered
  EXPECT_TRUE(near(out.pixelColor(190, 110), kGray));  // inside 200 x 120
  EXPECT_TRUE(near(out.pixelColor(210, 60), Qt::white));
  EXPECT_TRUE(near(out.pixelColor(100, 130), Qt::white));
}

TEST_F(MaskScreen, AutomaticFromLoadFillsAndCompletes) {
  std::string path = writeImage("auto.png", {300, 200});
  // Clearing the error makes the first read deliver the scripted line.
  script->error.reset();
  script->result = veltrio::ScriptedRecognizer::textOf(
      {{{std::string("Aadhaar No. 1234 5678 9012"), QRectF(10, 50, 200, 20)}}});
  auto doc = document(path);
  present(doc);
  // In automatic mode the Mask button is hidden from the start.
  EXPECT_FALSE(screen.btnMask->isVisible());
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));
  EXPECT_EQ(screen.MaskType, "AUTO");
  EXPECT_FALSE(screen.btnMask->isVisible());
  EXPECT_FALSE(screen.polygonMaskView);
  EXPECT_EQ(script->calls.size(), 1u);
  EXPECT_EQ(turns->calls, 1);  // the masked page was read again
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_TRUE(a["STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "MASKING SUCCESS");
  EXPECT_EQ(a["MASK_PATH"].toString().toStdString(), path);
  // AADHAAR_NO carries the whole recognised line, not just its digits.
  EXPECT_EQ(data(a, "AADHAAR_NO").toString(), "Aadhaar No. 1234 5678 9012");
  EXPECT_EQ(data(a, "COUNT").toInt(), 1);
  QImage out = fileImage(path);
  // The line box runs from x 10 to 210 and y 50 to 70: (12, 52) and (207, 67) lie inside it and
  // (215, 60) lies outside.
  EXPECT_TRUE(near(out.pixelColor(12, 52), kGray));
  EXPECT_TRUE(near(out.pixelColor(207, 67), kGray));
  EXPECT_TRUE(near(out.pixelColor(215, 60), Qt::white));
}

// The detected kind, whether the second line holds a full 12-digit number, and the toast expected
// for that pair.
struct KindCase {
  std::string name;
  std::string type;
  bool number;
  QString toast;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class MaskKinds : public MaskScreen, public testing::WithParamInterface<KindCase> {};

TEST_P(MaskKinds, ToastByKindThenFillOrManual) {
  const KindCase& c = GetParam();
  auto doc = document(writeImage("kind.png", {300, 200}));
  present(doc);
  // The first read fails, so the screen is waiting in manual mode; the toast of that fallback is
  // cleared so that only the detection's toast is counted.
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));  // no text: manual
  toasts->clear();
  detect(doc, c.type,
         {{{std::string("NAME"), QRectF(10, 10, 50, 10)}},
          {{std::string(c.number ? "4321 8765 2109" : "4321 8765"), QRectF(20, 100, 140, 20)}}});
  if (c.number) {
    // Only a full number leads to an automatic fill, whatever the kind.
    ASSERT_TRUE(eventually([&] { return screen.MaskType == "AUTO"; }));
  }

  // The document takes the kind exactly as it was given, including its case.
  EXPECT_EQ(doc->TYPE, c.type);
  EXPECT_EQ(toastTexts(), std::vector<QString>{c.toast});
  if (c.number) {
    EXPECT_EQ(screen.MaskType, "AUTO");
    EXPECT_EQ(screen.MaskDescription, "MASKING SUCCESS");
    EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 1);
    // The identified number is the text of the line that was filled.
    EXPECT_EQ(screen.Identified_Aadhaar_Number, "4321 8765 2109");
  } else {
    EXPECT_EQ(screen.MaskType, "MANUAL");
    EXPECT_EQ(screen.MaskDescription, "AUTOMATED MASKING FAILED");
    EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 0);
    EXPECT_FALSE(screen.maskedImage);
    EXPECT_TRUE(screen.polygonMaskView);
  }
}

// Both spellings of the Aadhaar kind get Aadhaar toasts. A PAN or unknown kind gets the same toast
// with or without a number, yet is still filled when a number is found.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MaskKinds,
    testing::Values(
        KindCase{"UnknownWithNumber", "", true, "Unknown Document\nCan manually mask"},
        KindCase{"UnknownWithout", "", false, "Unknown Document\nCan manually mask"},
        KindCase{"AadhaarWithNumber", "Aadhaar", true,
                 "Seems to be an Aadhaar document \nSuccessfully Masked"},
        KindCase{"AadhaarWithout", "aadhaar", false, "Seems to be already masked aadhaar document"},
        KindCase{"PanWithNumber", "PAN", true, "Identified as PAN\nManually mask if needed"},
        KindCase{"PanWithout", "PAN", false, "Identified as PAN\nManually mask if needed"}),
    [](const auto& info) { return info.param.name; });

struct FillCase {
  std::string name;
  Config::MASKTYPE type;
  bool all;
  int count;
  std::string number;
  std::vector<QRect> gray;   // pixel rectangles that must be filled
  std::vector<QRect> white;  // and ones that must stay white
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class MaskFills : public MaskScreen, public testing::WithParamInterface<FillCase> {};

TEST_P(MaskFills, FillTheFoundLineBoxes) {
  const FillCase& c = GetParam();
  // Each case sets the fill type and whether every number or only the first one is masked.
  Config::AadhaarMasking::MaskType = c.type;
  Config::AadhaarMasking::MaskAllAadhaarNumber = c.all;
  std::string path = writeImage("fill.png", {300, 200});
  auto doc = document(path);
  present(doc);
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));
  // The header line and a 12-digit number come in the first group, and a VID line in the second.
  detect(doc, "AADHAAR",
         {{{std::string("GOVERNMENT OF INDIA"), QRectF(10, 10, 200, 20)},
           {std::string("123456789012"), QRectF(10, 50, 140, 20)}},
          {{std::string("VID 1111 2222 3333"), QRectF(10, 120, 280, 20)}}});
  ASSERT_TRUE(eventually([&] { return screen.MaskType == "AUTO"; }));
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_EQ(a["DESCRIPTION"].toString(), "MASKING SUCCESS");
  EXPECT_EQ(data(a, "COUNT").toInt(), c.count);
  EXPECT_EQ(data(a, "AADHAAR_NO").toString().toStdString(), c.number);
  EXPECT_EQ(data(a, "MASK_METHOD").toString(), "AUTO");
  QImage out = fileImage(path);
  for (const QRect& r : c.gray) {
    // Corners and centre of each rectangle, which are set 2 px inside the line boxes; for example,
    // the box (10, 50, 140, 20) is checked as QRect(12, 52, 136, 16).
    for (QPoint p : {r.topLeft(), r.bottomRight(), r.center()}) {
      EXPECT_TRUE(near(out.pixelColor(p), kGray)) << p.x() << "," << p.y();
    }
  }
  for (const QRect& r : c.white) {
    for (QPoint p : {r.topLeft(), r.bottomRight(), r.center()}) {
      EXPECT_TRUE(near(out.pixelColor(p), Qt::white)) << p.x() << "," << p.y();
    }
  }
}

// With every number masked, the reported number is the VID line's text. PartialAll fills only the
// left part of each line: the box at x 10..150 is gray up to 98 and white from 102, and the VID
// box at 10..290 is gray up to 188 and white from 192. FullFirstOnly fills and reports only the
// first number, so the VID line stays white.
INSTANTIATE_TEST_SUITE_P(Settings, MaskFills,
                         testing::Values(FillCase{"FullAll",
                                                  Config::MASKTYPE::FULL,
                                                  true,
                                                  2,
                                                  "VID 1111 2222 3333",
                                                  {QRect(12, 52, 136, 16), QRect(12, 122, 276, 16)},
                                                  {QRect(12, 12, 196, 16)}},
                                         FillCase{
                                             "PartialAll",
                                             Config::MASKTYPE::PARTIAL,
                                             true,
                                             2,
                                             "VID 1111 2222 3333",
                                             {QRect(12, 52, 86, 16), QRect(12, 122, 176, 16)},
                                             {QRect(102, 52, 46, 16), QRect(192, 122, 96, 16)}},
                                         FillCase{"FullFirstOnly",
                                                  Config::MASKTYPE::FULL,
                                                  false,
                                                  1,
                                                  "123456789012",
                                                  {QRect(12, 52, 136, 16)},
                                                  {QRect(12, 122, 276, 16)}}),
                         [](const auto& info) { return info.param.name; });

struct ResetCase {
  std::string name;
  // false: automatic mode fills a detected number and Reset follows; true: manual mode paints and
  // Reset follows.
  bool manual;  // manual from the start, or Reset after an automatic fill
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class MaskReset : public MaskScreen, public testing::WithParamInterface<ResetCase> {};

// Reset, then Complete: the file is not written at all (same bytes, same
// inode, same modification time), and the answer is the failure form with
// the current count, number and method.
TEST_P(MaskReset, ThenCompleteLeavesTheFileUntouched) {
  if (GetParam().manual) Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("reset.png", {300, 200});
  const QByteArray before = fileBytes(path);
  // The inode and modification time are taken before the test so that both a rewrite and a
  // replacement of the file can be detected.
  struct stat was {};
  ASSERT_EQ(::stat(path.c_str(), &was), 0);
  auto doc = document(path);
  present(doc);
  if (!GetParam().manual) {
    ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));
    detect(doc, "AADHAAR", {{{std::string("1234 5678 9012"), QRectF(10, 50, 140, 20)}}});
    ASSERT_TRUE(eventually([&] { return screen.MaskType == "AUTO"; }));
  } else {
    click(screen.btnMask);
  }
  click(screen.btnReset);
  // Reset shows the original again: (50, 60) lies inside the filled box at 10..150 by 50..70 and
  // is white once more.
  EXPECT_TRUE(near(screen.currentImageView->bitmap().pixelColor(50, 60), Qt::white));
  EXPECT_TRUE(near(screen.currentImageView->bitmap().pixelColor(150, 100), Qt::white));
  EXPECT_TRUE(screen.btnMask->isVisible());
  EXPECT_TRUE(screen.polygonMaskView);
  click(screen.btnComplete);
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_TRUE(delegate->calls[0].first);
  QJsonObject a = answer();
  EXPECT_FALSE(a["STATUS"].toBool());
  EXPECT_FALSE(a["MASK_STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "Image is not masked");
  EXPECT_EQ(a["MASK_PATH"].toString(), "");
  EXPECT_EQ(data(a, "COUNT").toInt(), 0);
  // After an automatic fill the identified number survives Reset, while the method becomes MANUAL.
  EXPECT_EQ(data(a, "AADHAAR_NO").toString(), GetParam().manual ? "" : "1234 5678 9012");
  EXPECT_EQ(data(a, "MASK_METHOD").toString(), "MANUAL");
  EXPECT_EQ(fileBytes(path), before);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  // Same inode and the same modification time to the nanosecond: the file was neither replaced nor
  // rewritten.
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Starts, MaskReset,
                         testing::Values(ResetCase{"AfterAnAutomaticFill", false},
                                         ResetCase{"AfterAManualPaint", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MaskScreen, CompleteWithoutPaintGivesTheFailureForm) {
  // With number extraction off, nothing is read from the page.
  Config::AadhaarMasking::EXTRACT_AADHAAR_NUMBER = false;
  std::string path = writeImage("nopaint.png", {300, 200});
  const QByteArray before = fileBytes(path);
  present(document(path));
  click(screen.btnComplete);  // still waiting for the detection result
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_TRUE(delegate->calls[0].first);
  QJsonObject a = answer();
  // Completing with nothing painted gives the failure form and leaves the file byte for byte as it
  // was.
  EXPECT_FALSE(a["STATUS"].toBool());
  EXPECT_FALSE(a["MASK_STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "Image is not masked");
  EXPECT_EQ(a["MASK_PATH"].toString(), "");
  EXPECT_EQ(data(a, "COUNT").toInt(), 0);
  EXPECT_EQ(data(a, "AADHAAR_NO").toString(), "");
  EXPECT_EQ(fileBytes(path), before);
}

TEST_F(MaskScreen, CancelDismissesThenAnswers) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("cancel.png", {300, 200});
  const QByteArray before = fileBytes(path);
  present(document(path));
  click(screen.btnMask);
  // Set by the probe while the answer is given, to show whether the screen had already been hidden
  // by then.
  bool visibleAtAnswer = true;
  struct Probe : veltrio::AadhaarMaskDelegate {
    void AadhaarMask(bool flag, const std::string& response) override {
      *visible = screen->isVisible();
      got = {flag, response};
    }
    bool* visible;
    veltrio::AadhaarMask* screen;
    std::pair<bool, std::string> got;
  };
  auto probe = std::make_shared<Probe>();
  probe->visible = &visibleAtAnswer;
  probe->screen = &screen;
  // Swapped in after the Mask click, so the probe sees only the Cancel answer.
  screen.delegate = probe;
  click(screen.btnCancel);
  EXPECT_FALSE(visibleAtAnswer);
  // A Cancel answer carries the flag cleared and plain text instead of JSON.
  EXPECT_EQ(probe->got, std::make_pair(false, std::string("Canceled by user")));
  EXPECT_EQ(fileBytes(path), before);
}

struct OutsideClose {
  const char* name;
  // One way of closing the screen from outside its own buttons.
  void (*close)(AadhaarMask& screen);
  friend void PrintTo(const OutsideClose& c, std::ostream* os) { *os << c.name; }
};

class MaskScreenClosed : public MaskScreen, public testing::WithParamInterface<OutsideClose> {};

// Closed from outside after a fill: dismissed, then one Cancel answer; the
// file untouched, and a later close answers nothing more.
TEST_P(MaskScreenClosed, FromOutsideIsACancel) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("closed.png", {300, 200});
  const QByteArray before = fileBytes(path);
  present(document(path));
  click(screen.btnMask);
  struct Probe : Recorded {
    void AadhaarMask(bool flag, const std::string& response) override {
      visible.push_back(screen->isVisible());
      Recorded::AadhaarMask(flag, response);
    }
    veltrio::AadhaarMask* screen = nullptr;
    std::vector<bool> visible;
  };
  auto probe = std::make_shared<Probe>();
  probe->screen = &screen;
  screen.delegate = probe;
  GetParam().close(screen);
  EXPECT_FALSE(screen.isVisible());
  ASSERT_EQ(probe->calls.size(), 1u);
  EXPECT_EQ(probe->calls[0], std::make_pair(false, std::string("Canceled by user")));
  // The screen was already hidden when its only answer was given.
  EXPECT_EQ(probe->visible, std::vector<bool>{false});
  // A second close gives no second answer.
  screen.close();
  EXPECT_EQ(probe->calls.size(), 1u);
  EXPECT_EQ(fileBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MaskScreenClosed,
    testing::Values(OutsideClose{"ByTheHost", [](AadhaarMask& s) { s.close(); }},
                    // as a window manager's close button asks it
                    OutsideClose{"ByTheWindowSystem",
                                 [](AadhaarMask& s) {
                                   // The close goes through the widget's native window, the way a
                                   // window system asks for it.
                                   ASSERT_TRUE(s.windowHandle());
                                   s.windowHandle()->close();
                                 }}),
    [](const testing::TestParamInfo<OutsideClose>& info) { return std::string(info.param.name); });

TEST_F(MaskScreen, WriteBackKeepsTheModeAndRefusesLinks) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("mode.png", {200, 200});
  namespace fs = std::filesystem;
  // Owner read and write plus group read, so the rewrite has to carry over a mode other than the
  // default.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto doc = document(path);
  present(doc);
  click(screen.btnMask);
  click(screen.btnComplete);
  EXPECT_TRUE(answer()["STATUS"].toBool());
  // The masked file keeps exactly the mode it had before.
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The document's path now names a link: nothing is written, failure form.
  std::string target = writeImage("target.png", {200, 200});
  const QByteArray before = fileBytes(target);
  // The document's path becomes a link to another image.
  fs::remove(path);
  fs::create_symlink(target, path);
  // A second screen is needed because the first one has already answered.
  const QJsonObject refused = maskOnAnotherScreen(doc);
  ASSERT_FALSE(refused.isEmpty());
  EXPECT_FALSE(refused["STATUS"].toBool());
  // The link stays a link and its target keeps its bytes.
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fileBytes(target), before);
}

TEST_F(MaskScreen, ImageGoneAfterRegistration) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("gone.png", {200, 200});
  auto doc = document(path);
  // The file is removed after the document was made and before the screen loads it.
  std::filesystem::remove(path);
  present(doc);
  EXPECT_FALSE(screen.currentImage);
  EXPECT_FALSE(screen.polygonMaskView);
  // With no image, mapping points gives an empty list.
  EXPECT_TRUE(screen.mapPointsToImageCoordinates({{1, 1}, {2, 2}, {3, 1}}).empty());
  click(screen.btnMask);
  EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 0);
  click(screen.btnReset);
  click(screen.btnComplete);
  EXPECT_FALSE(answer()["STATUS"].toBool());
  // Complete does not bring the removed file back.
  EXPECT_FALSE(std::filesystem::exists(path));

  // The automatic step has nothing to fill either: manual entry.
  screen.currentDocument->OCR_DATA = veltrio::ScriptedRecognizer::textOf(
      {{{std::string("1234 5678 9012"), QRectF(10, 10, 100, 20)}}});
  screen.accept(std::make_shared<veltrio::ResultDocument>());
  EXPECT_EQ(screen.MaskType, "MANUAL");
  EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 0);
}

TEST_F(MaskScreen, RotatedPhotoIsMaskedUpright) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  // Stored 300 wide and 200 high, tagged to show turned a quarter clockwise.
  std::string path =
      writeImage("turned.jpg", {300, 200}, "JPEG", QImageIOHandler::TransformationRotate90);
  present(document(path));
  ASSERT_TRUE(screen.currentImage);
  // The orientation is applied on load, so the upright image is 200 by 300.
  EXPECT_EQ(screen.currentImage->size(), QSizeF(200, 300));
  click(screen.btnMask);
  click(screen.btnComplete);
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(false);
  QImage stored = reader.read();
  ASSERT_EQ(stored.size(), QSize(200, 300));  // upright pixels, no turn left to apply
  // The band on 200 by 300 is x 50..150 and y 105..195, so (100, 150) is gray and (100, 90) white.
  EXPECT_TRUE(near(stored.pixelColor(100, 150), kGray));
  EXPECT_TRUE(near(stored.pixelColor(100, 90), Qt::white));
  // A quarter turn clockwise moves the top-left mark to the top right, x 190..199 and y 0..9.
  EXPECT_TRUE(near(stored.pixelColor(195, 3), Qt::black));  // the mark turned with the picture
  EXPECT_TRUE(near(stored.pixelColor(3, 3), Qt::white));
}

TEST_F(MaskScreen, RendersTheScreen) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  present(document(writeImage("render.png", {500, 320})));
  click(screen.btnMask);
  QImage shot = screen.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // When VELTRIO_SCREEN_SHOT names a file, the grabbed screen is saved there.
  const char* out = std::getenv("VELTRIO_SCREEN_SHOT");
  if (out) shot.save(out);
  // The painted band shows in the middle of the image view.
  QPoint centre = screen.currentImageView->geometry().center();
  // Widget coordinates are scaled by the device pixel ratio to reach image pixels; a tolerance of
  // 20 allows for scaled rendering.
  EXPECT_TRUE(near(shot.pixelColor(centre * shot.devicePixelRatio()), kGray, 20));
}

struct CheckCase {
  std::string name;
  bool all;                                 // MaskAllAadhaarNumber
  std::vector<TurnRecognizer::Read> reads;  // what the check reads, in turn
  int checks;                               // reads the check makes
  bool masked;                              // success form and a written file
  int count;
  std::string number;
  std::vector<QRect> gray;  // filled when masked
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class MaskChecks : public MaskScreen, public testing::WithParamInterface<CheckCase> {};

// The first read finds the large number at (10, 50); the check may find a
// small copy at (10, 150).
TEST_P(MaskChecks, MaskedPageIsReadAgain) {
  const CheckCase& c = GetParam();
  Config::AadhaarMasking::MaskAllAadhaarNumber = c.all;
  // The check reads these in turn, repeating the last one.
  turns->reads.assign(c.reads.begin(), c.reads.end());
  std::string path = writeImage("check.png", {300, 200});
  const QByteArray before = fileBytes(path);
  auto doc = document(path);
  present(doc);
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));  // no text: manual
  toasts->clear();
  detect(doc, "AADHAAR", {{{std::string("4512 7788 3094"), QRectF(10, 50, 200, 30)}}});
  const std::string expected = c.masked ? "AUTO" : "MANUAL";
  // The check is over when the screen has reached AUTO or has set a failure reason.
  ASSERT_TRUE(eventually([&] {
    return screen.MaskType == "AUTO" || !screen.failureReason.empty();
  })) << "the check never ended";
  EXPECT_EQ(turns->calls, c.checks);
  EXPECT_EQ(screen.MaskType, expected);
  EXPECT_EQ(screen.Identified_Aadhaar_Number, c.number);
  ASSERT_EQ(toastTexts().size(), 1u);
  if (!c.masked) {
    // The toast tells a failed check read apart from a number that was still read after masking.
    EXPECT_EQ(toastTexts()[0], turns->reads.back().error
                                   ? "Masking could not be checked\nCan manually mask"
                                   : "Number still readable after masking\nCan manually mask");
    EXPECT_EQ(screen.MaskDescription, "AUTOMATED MASKING FAILED");
    EXPECT_FALSE(screen.maskedImage);
    EXPECT_TRUE(screen.polygonMaskView);
    EXPECT_TRUE(screen.btnMask->isVisible());
  }
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_EQ(a["STATUS"].toBool(), c.masked);
  EXPECT_EQ(data(a, "COUNT").toInt(), c.count);
  EXPECT_EQ(data(a, "AADHAAR_NO").toString().toStdString(), c.number);
  if (!c.masked) {
    // A failed check leaves the file exactly as it was read.
    EXPECT_EQ(fileBytes(path), before);
    return;
  }
  QImage out = fileImage(path);
  for (const QRect& r : c.gray) {
    for (QPoint p : {r.topLeft(), r.bottomRight(), r.center()}) {
      EXPECT_TRUE(near(out.pixelColor(p), kGray)) << p.x() << "," << p.y();
    }
  }
  // (150, 120) lies between the filled lines and stays white.
  EXPECT_TRUE(near(out.pixelColor(150, 120), Qt::white));
}

// A check read that delivers these lines.
TurnRecognizer::Read reads(std::vector<RecognizedLine> lines) {
  TurnRecognizer::Read read;
  read.lines = std::move(lines);
  return read;
}

// A check read that fails with this error.
TurnRecognizer::Read failedRead(std::string error) {
  TurnRecognizer::Read read;
  read.error = std::move(error);
  return read;
}

// At y 150 with height 12, this copy is checked as gray through QRect(12, 151, 176, 10).
const RecognizedLine kSmallCopy{std::string("Your Aadhaar No.: 4512 7788 3094"),
                                QRectF(10, 150, 180, 12)};
const RecognizedLine kAddress{std::string("12 Lake Road, Pune"), QRectF(10, 100, 120, 12)};
// The small copy as small print often reads: one character wrong.
const RecognizedLine kMisreadCopy{std::string("Your Aadhaer No: $358 9146 3363,"),
                                  QRectF(10, 150, 180, 12)};

// NothingReadsBack passes on the first check. When a check finds the copy, it is filled and
// checked again, so two checks run and the count is 2; a clean copy then becomes the reported
// number, while a misread one leaves the first number. When every check still finds a copy, the
// second check fails the masking. A failed read ends after one check. With only the first number
// masked, no check runs.
INSTANTIATE_TEST_SUITE_P(
    Reads, MaskChecks,
    testing::Values(CheckCase{"NothingReadsBack",
                              true,
                              {reads({kAddress})},
                              1,
                              true,
                              1,
                              "4512 7788 3094",
                              {QRect(12, 52, 196, 26)}},
                    CheckCase{"SmallCopyFilledThenClean",
                              true,
                              {reads({kAddress, kSmallCopy}), reads({kAddress})},
                              2,
                              true,
                              2,
                              "Your Aadhaar No.: 4512 7788 3094",
                              {QRect(12, 52, 196, 26), QRect(12, 151, 176, 10)}},
                    CheckCase{"MisreadCopyFilledThenClean",
                              true,
                              {reads({kAddress, kMisreadCopy}), reads({kAddress})},
                              2,
                              true,
                              2,
                              "4512 7788 3094",
                              {QRect(12, 52, 196, 26), QRect(12, 151, 176, 10)}},
                    CheckCase{"MisreadCopyStillReads",
                              true,
                              {reads({kMisreadCopy})},
                              2,
                              false,
                              0,
                              "4512 7788 3094",
                              {}},
                    CheckCase{"StillReadsAfterTheSecondFill",
                              true,
                              {reads({kSmallCopy})},
                              2,
                              false,
                              0,
                              "Your Aadhaar No.: 4512 7788 3094",
                              {}},
                    CheckCase{"CheckReadFails",
                              true,
                              {failedRead("scripted: engine gone")},
                              1,
                              false,
                              0,
                              "4512 7788 3094",
                              {}},
                    CheckCase{"FirstNumberOnlyIsNotChecked",
                              false,
                              {reads({kSmallCopy})},
                              0,
                              true,
                              1,
                              "4512 7788 3094",
                              {QRect(12, 52, 196, 26)}}),
    [](const auto& info) { return info.param.name; });

struct FirstFillCase {
  std::string name;
  bool all;  // MaskAllAadhaarNumber
  int count;
  std::vector<QRect> gray;
  std::vector<QRect> white;
};

void PrintTo(const FirstFillCase& c, std::ostream* os) { *os << c.name; }

class MaskFirstFill : public MaskScreen, public testing::WithParamInterface<FirstFillCase> {};

// The first read holds a misread copy above the number: it is filled too,
// unless only one number is filled (then the one read whole).
TEST_P(MaskFirstFill, MisreadCopyOfTheNumber) {
  const FirstFillCase& c = GetParam();
  Config::AadhaarMasking::MaskAllAadhaarNumber = c.all;
  // The check reads only the address line, so it passes at once.
  turns->reads = {reads({kAddress})};
  std::string path = writeImage("first.png", {300, 200});
  auto doc = document(path);
  present(doc);
  ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));  // no text: manual
  detect(doc, "AADHAAR",
         {{{std::string("Your Aadhaar No.: 835B 9146 3363"), QRectF(10, 20, 180, 12)},
           {std::string("DOB: 14/03/1988"), QRectF(10, 100, 120, 12)},
           {std::string("8358 9146 3363"), QRectF(10, 150, 200, 30)}}});
  ASSERT_TRUE(eventually([&] { return screen.MaskType == "AUTO"; }));
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_TRUE(a["STATUS"].toBool());
  EXPECT_EQ(data(a, "COUNT").toInt(), c.count);
  // In both cases the reported number is the line that was read whole.
  EXPECT_EQ(data(a, "AADHAAR_NO").toString(), "8358 9146 3363");
  QImage out = fileImage(path);
  for (const QRect& r : c.gray) EXPECT_TRUE(near(out.pixelColor(r.center()), kGray));
  for (const QRect& r : c.white) EXPECT_TRUE(near(out.pixelColor(r.center()), Qt::white));
}

// EveryNumber fills both the misread copy and the number, leaving the date line white;
// FirstNumberOnly fills just the large line.
INSTANTIATE_TEST_SUITE_P(
    Lines, MaskFirstFill,
    testing::Values(FirstFillCase{"EveryNumber",
                                  true,
                                  2,
                                  {QRect(12, 22, 176, 8), QRect(12, 152, 196, 26)},
                                  {QRect(12, 102, 116, 8)}},
                    FirstFillCase{"FirstNumberOnly",
                                  false,
                                  1,
                                  {QRect(12, 152, 196, 26)},
                                  {QRect(12, 22, 176, 8), QRect(12, 102, 116, 8)}}),
    [](const auto& info) { return info.param.name; });

struct ChangeCase {
  std::string name;
  // true renames a new file over the path, giving a new inode; false rewrites the same file.
  bool replace;  // a new file renamed over the path, or the same file rewritten
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class MaskFileChanged : public MaskScreen, public testing::WithParamInterface<ChangeCase> {};

TEST_P(MaskFileChanged, CompleteKeepsTheOtherChange) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("changed.png", {300, 200});
  present(document(path));
  click(screen.btnMask);

  // Someone else writes the file between the read and Complete.
  QImage other(300, 200, QImage::Format_RGB32);
  other.fill(Qt::red);
  const QString target = QString::fromStdString(path);
  if (GetParam().replace) {
    const QString aside = dir.filePath("aside.png");
    ASSERT_TRUE(other.save(aside, "PNG"));
    std::filesystem::rename(aside.toStdString(), path);
  } else {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // same inode, new size and time
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(other.save(&buffer, "PNG"));
    f.write(bytes);
  }
  // The other writer's bytes, which Complete has to leave in place.
  const QByteArray theirs = fileBytes(path);
  click(screen.btnComplete);
  QJsonObject a = answer();
  EXPECT_FALSE(a["STATUS"].toBool());
  EXPECT_EQ(a["DESCRIPTION"].toString(), "Image is not masked");
  // The failure reason names the change, and the answer takes the failure form.
  EXPECT_EQ(screen.failureReason, "it changed since it was read");
  EXPECT_EQ(fileBytes(path), theirs);
}

INSTANTIATE_TEST_SUITE_P(Changes, MaskFileChanged,
                         testing::Values(ChangeCase{"Rewritten", false},
                                         ChangeCase{"Replaced", true}),
                         [](const auto& info) { return info.param.name; });

// A change after Complete's first look, once the write-back has begun, is
// measured against the file the document read, and kept.
TEST_F(MaskScreen, CompleteKeepsAChangeMadeWhileItWrites) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("racing.png", {300, 200});
  present(document(path));
  click(screen.btnMask);
  // The seam runs at each step of the write-back; at folderOpened it overwrites the file, after
  // Complete's first look at it.
  veltrio::setWriteBackSeam({[&](veltrio::WriteBackStep step) {
                               if (step != veltrio::WriteBackStep::folderOpened) return;
                               QFile f(QString::fromStdString(path));
                               ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                               f.write("theirs");
                             },
                             false});
  click(screen.btnComplete);
  // Cleared so that later tests write without the seam.
  veltrio::setWriteBackSeam({});
  EXPECT_FALSE(answer()["STATUS"].toBool());
  EXPECT_EQ(screen.failureReason, "it changed since it was read");
  // The bytes written while the write-back ran are kept.
  EXPECT_EQ(fileBytes(path), "theirs");
}

// The screen's own result counts as what the document read: a later screen
// masks on top of it.
TEST_F(MaskScreen, ALaterScreenMasksOnTopOfTheFirst) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("twice.png", {300, 200});
  auto doc = document(path);
  present(doc);
  click(screen.btnMask);
  click(screen.btnComplete);
  ASSERT_TRUE(answer()["STATUS"].toBool());
  // After writing, the document's stamp follows the new file, so the next screen's change check
  // passes.
  EXPECT_EQ(doc->FILE_STAMP, veltrio::fileStampOf(path));

  std::string reason;
  EXPECT_TRUE(maskOnAnotherScreen(doc, &reason)["STATUS"].toBool()) << reason;
  EXPECT_EQ(doc->FILE_STAMP, veltrio::fileStampOf(path));
}

TEST_F(MaskScreen, PolygonWithoutAreaMasksNothing) {
  Config::AadhaarMasking::MaskMode = Config::MASKMODE::MANUAL;
  std::string path = writeImage("flat.png", {300, 200});
  const QByteArray before = fileBytes(path);
  present(document(path));
  ASSERT_TRUE(screen.polygonMaskView);
  const QPointF p = screen.polygonMaskView->cropVertices[0];
  // Three points on one line enclose no area.
  screen.polygonMaskView->cropVertices = {p, p + QPointF(40, 0), p + QPointF(80, 0)};
  click(screen.btnMask);
  // A shape without area neither counts nor paints.
  EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 0);
  click(screen.btnComplete);
  EXPECT_FALSE(answer()["STATUS"].toBool());
  EXPECT_EQ(fileBytes(path), before);
}

struct LateCase {
  std::string name;
  // true: Reset while the filled page is being read again; false: Reset while the first read is
  // still pending.
  bool duringCheck;  // Reset while the filled page is read again, or during the first read
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class MaskLateRead : public MaskScreen, public testing::WithParamInterface<LateCase> {};

// A Reset while a read is still pending: its fill never shows, never counts
// and is never written.
TEST_P(MaskLateRead, ResetDropsTheFill) {
  const RecognizedLine number{std::string("1234 5678 9012"), QRectF(10, 50, 140, 20)};
  turns->reads = {reads({kAddress})};
  std::string path = writeImage("late.png", {300, 200});
  const QByteArray before = fileBytes(path);
  auto doc = document(path);
  if (GetParam().duringCheck) {
    present(doc);
    ASSERT_TRUE(eventually([&] { return screen.MaskSuccess; }));  // no text: manual
    detect(doc, "AADHAAR", {{number}});
    // The fill has been made and its check read is pending.
    ASSERT_EQ(turns->calls, 1);  // the fill is being checked
  } else {
    script->error.reset();
    // The first read succeeds, but its answer is only posted, not yet delivered.
    script->result = veltrio::ScriptedRecognizer::textOf({{number}});
    screen.DocumenId = doc->ID;
    screen.delegate = delegate;
    screen.resize(400, 700);
    toasts = std::make_unique<QSignalSpy>(&screen, &AadhaarMask::toastRaised);
    screen.present();
    ASSERT_EQ(script->calls.size(), 1u);
    ASSERT_FALSE(screen.MaskSuccess);  // the first read is under way
  }
  ASSERT_NE(screen.MaskType, "AUTO");
  toasts->clear();
  // Clicked directly, without events, so that no pending answer is delivered before the reset.
  screen.btnReset->click();
  if (!GetParam().duringCheck) {
    // The document's read finishes, and the screen has to ignore its answer.
    ASSERT_TRUE(eventually([&] { return doc->OCR_DONE; }));
  }
  QCoreApplication::sendPostedEvents();  // the pending read answers
  QCoreApplication::processEvents();

  EXPECT_EQ(screen.MaskType, "MANUAL");
  EXPECT_EQ(screen.Masked_Aadhaar_Number_Count, 0);
  EXPECT_TRUE(near(screen.currentImageView->bitmap().pixelColor(50, 60), Qt::white));
  EXPECT_TRUE(screen.btnMask->isVisible());
  EXPECT_TRUE(screen.polygonMaskView);
  // After a reset during the first read no fill was made, so no check ran.
  EXPECT_EQ(turns->calls, GetParam().duringCheck ? 1 : 0);
  EXPECT_TRUE(toastTexts().empty());
  click(screen.btnComplete);
  EXPECT_EQ(data(answer(), "COUNT").toInt(), 0);
  // The dropped fill was never written, so the file keeps its bytes.
  EXPECT_EQ(fileBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Reads, MaskLateRead,
                         testing::Values(LateCase{"DuringTheFirstRead", false},
                                         LateCase{"DuringTheCheck", true}),
                         [](const auto& info) { return info.param.name; });
