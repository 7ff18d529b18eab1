// The scripted recognizer: records what it is handed and delivers its script
// later on the main thread; the factory switch of makeTextRecognizer().
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "platform/ScriptedRecognizer.h"

namespace veltrio {
namespace {

struct Delivery {
  int count = 0;
  std::optional<RecognizedText> text;
  std::optional<std::string> error;
  bool onMainThread = false;
};

TextRecognizer::Completion recordInto(Delivery& delivery) {
  return [&delivery](std::optional<RecognizedText> text, std::optional<std::string> error) {
    ++delivery.count;
    delivery.text = std::move(text);
    delivery.error = std::move(error);
    delivery.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  };
}

void pumpUntil(const std::function<bool()>& done, int ms = 2000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(ScriptedRecognizer, DeliversLaterAndRecordsTheCall) {
  auto script = std::make_shared<ScriptedRecognizer::Script>();
  script->result = ScriptedRecognizer::textOf(
      {{{std::string("NAME"), QRectF(1, 2, 30, 4)}, {std::nullopt, QRectF(1, 8, 10, 4)}},
       {{std::string("2345 6789 0123"), QRectF(1, 20, 50, 5)}}});
  QImage bitmap(6, 4, QImage::Format_RGB32);
  const Image image(bitmap, ImageOrientation::right);

  Delivery delivery;
  ScriptedRecognizer(script).process(image, ImageOrientation::right, recordInto(delivery));
  // Zero calls right after process() returns shows the completion is queued for later rather than
  // run inside the call.
  EXPECT_EQ(delivery.count, 0);  // not inside process()
  ASSERT_EQ(script->calls.size(), 1u);
  // Comparing constBits checks that the recorded image holds the very pixel buffer of the bitmap
  // that was passed in.
  EXPECT_EQ(script->calls[0].first.bitmap().constBits(), bitmap.constBits());
  EXPECT_EQ(script->calls[0].second, ImageOrientation::right);

  pumpUntil([&] { return delivery.count > 0; });
  // One more pass of events after the first delivery gives a duplicate delivery the chance to run,
  // so the count of 1 below proves it came once.
  QCoreApplication::processEvents();
  EXPECT_EQ(delivery.count, 1);
  EXPECT_TRUE(delivery.onMainThread);
  EXPECT_FALSE(delivery.error);
  ASSERT_TRUE(delivery.text);
  // The line with no text adds nothing to the joined text, so "NAME", nothing and "2345 6789 0123"
  // give "NAME\n2345 6789 0123".
  EXPECT_EQ(delivery.text->text, "NAME\n2345 6789 0123");
  ASSERT_EQ(delivery.text->blocks.size(), 2u);
  EXPECT_EQ(delivery.text->blocks[0].lines[1].text, std::nullopt);
  EXPECT_EQ(delivery.text->blocks[1].lines[0].frame, QRectF(1, 20, 50, 5));
}

TEST(ScriptedRecognizer, FailsOnDemandEvenWhenDroppedBeforeDelivery) {
  auto script = std::make_shared<ScriptedRecognizer::Script>();
  script->error = "scripted failure";
  Delivery delivery;
  {
    // The recognizer is destroyed at the closing brace, before any events are pumped, so the
    // scripted error must still arrive after its recognizer is gone.
    auto recognizer = ScriptedRecognizer::factory(script)();
    recognizer->process(Image(), std::nullopt, recordInto(delivery));
  }
  pumpUntil([&] { return delivery.count > 0; });
  EXPECT_EQ(delivery.count, 1);
  EXPECT_FALSE(delivery.text);
  EXPECT_EQ(delivery.error, "scripted failure");
  ASSERT_EQ(script->calls.size(), 1u);
  // An absent orientation is recorded as absent, not replaced by a default.
  EXPECT_EQ(script->calls[0].second, std::nullopt);
}

TEST(RecognizerFactory, InstalledFactoryServesUntilCleared) {
  auto script = std::make_shared<ScriptedRecognizer::Script>();
  setTextRecognizerFactory(ScriptedRecognizer::factory(script));
  auto scripted = makeTextRecognizer();
  EXPECT_NE(dynamic_cast<ScriptedRecognizer*>(scripted.get()), nullptr);
  // Installing an empty function clears the factory, after which makeTextRecognizer returns a
  // recognizer of another type.
  setTextRecognizerFactory({});
  auto standard = makeTextRecognizer();
  EXPECT_EQ(dynamic_cast<ScriptedRecognizer*>(standard.get()), nullptr);
}

}  // namespace
}  // namespace veltrio
