// Toasts on a live widget: placement by show_toast, fading and timing,
// dismissal by a press, queueing, the announcement, and hosts that go away.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPointingDevice>
#include <QTest>
#include <memory>

#include "VeltrioSDK/Toast.h"
#include "toast_support.h"

using namespace veltrio;
using toast_test::Completions;
using toast_test::pumpUntil;
using toast_test::ToastTest;

namespace {

using ToastShow = ToastTest;

TEST_F(ToastShow, CentresAtHalfWidthAndTwoHundredAboveTheBottomOnTheEventLoop) {
  show_toast(&host, "Saved");
  // Posted, not shown yet; the height is the one at the call.
  EXPECT_TRUE(active().empty());
  host.resize(300, 500);
  ASSERT_TRUE(pumpUntil([&] { return active().size() == 1; }));
  const ToastView* toast = active().front();
  EXPECT_EQ(toast->frame().center(), QPointF(150, 600));
  EXPECT_EQ(toast->parentWidget(), &host);
  EXPECT_TRUE(toast->isVisible());
  ASSERT_TRUE(toast->messageLabel());
  EXPECT_EQ(toast->messageLabel()->text(), "Saved");
  EXPECT_FALSE(toast->titleLabel());
  EXPECT_FALSE(toast->imageView());
  // Shared duration and fade: 2 s after a 0.2 s fade-in.
  EXPECT_EQ(toast->timer->interval(), 2000);
  EXPECT_EQ(toast->fading->duration(), 200);
  EXPECT_FALSE(toast->timer->isActive());
}

TEST_F(ToastShow, NullOrVanishedControllerShowsNothing) {
  show_toast(nullptr, "nowhere");
  auto* gone = new QWidget(&host);
  bool called = false;
  show_toast(gone, "late", [&](bool) { called = true; });
  delete gone;
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(host.findChildren<ToastView*>().isEmpty());
}

TEST_F(ToastShow, TimeCountsFromTheEndOfTheFadeIn) {
  useDurations(0.03, 60);
  Completions done;
  show_toast(&host, "Hello", done.recorder());
  ASSERT_TRUE(pumpUntil([&] { return !active().empty(); }));
  ToastView* toast = active().front();
  EXPECT_LT(toast->alpha(), 1.0);
  EXPECT_FALSE(toast->timer->isActive());
  ASSERT_TRUE(pumpUntil([&] { return toast->timer->isActive(); }));
  EXPECT_EQ(toast->alpha(), 1.0);
  EXPECT_EQ(toast->timer->interval(), 60000);
  // A press ends the minute at once.
  QTest::mousePress(toast, Qt::LeftButton, {}, toast->rect().center());
  EXPECT_FALSE(toast->timer->isActive());
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{true});
}

enum class Press { none, mouse, touch, mouseOnText };

struct EndingCase {
  std::string name;
  bool tapToDismiss;
  Press press;
  bool fromTap;  // the completion's flag
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ToastEnding : public ToastTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(ToastEnding, CompletionTellsHowTheToastEnded) {
  const EndingCase& c = GetParam();
  ToastManager::shared().isTapToDismissEnabled = c.tapToDismiss;
  useDurations(0.002, 0.02);
  Completions done;
  toast("Unknown Document\nCan manually mask", 0.02, done.recorder());
  ASSERT_EQ(active().size(), 1u);
  QPointer<ToastView> toast = active().front();
  const QPoint centre = toast->rect().center();
  static QPointingDevice* touchScreen = QTest::createTouchDevice();
  switch (c.press) {
    case Press::none:
      break;
    case Press::mouse:
      QTest::mousePress(toast, Qt::LeftButton, {}, centre);
      break;
    case Press::mouseOnText:
      QTest::mousePress(toast, Qt::LeftButton, {},
                        toast->messageLabel()->geometry().topLeft() + QPoint(2, 2));
      break;
    case Press::touch:
      QTest::touchEvent(&host, touchScreen).press(0, toast->mapTo(&host, centre), &host);
      QTest::touchEvent(&host, touchScreen).release(0, toast->mapTo(&host, centre), &host);
      break;
  }
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{c.fromTap});
  EXPECT_TRUE(active().empty());
  ASSERT_TRUE(pumpUntil([&] { return toast.isNull(); }));  // removed and released
  QTest::qWait(40);  // no second report after the toast's time
  EXPECT_EQ(done.flags.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ToastEnding,
    testing::Values(EndingCase{"TimeRunsOut", true, Press::none, false},
                    EndingCase{"MousePress", true, Press::mouse, true},
                    EndingCase{"MousePressOnTheText", true, Press::mouseOnText, true},
                    EndingCase{"TouchPress", true, Press::touch, true},
                    EndingCase{"PressIgnoredWithoutTapToDismiss", false, Press::mouse, false},
                    EndingCase{"TouchIgnoredWithoutTapToDismiss", false, Press::touch, false}),
    [](const auto& info) { return info.param.name; });

using ToastQueue = ToastTest;

TEST_F(ToastQueue, WithoutQueueingToastsOverlapAtTheSameCentre) {
  show_toast(&host, "first");
  show_toast(&host, "second");
  ASSERT_TRUE(pumpUntil([&] { return active().size() == 2; }));
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(active()[0]->frame().center(), active()[1]->frame().center());
  EXPECT_TRUE(active()[0]->isVisible() && active()[1]->isVisible());
  EXPECT_EQ(active()[1]->messageLabel()->text(), "second");
}

TEST_F(ToastQueue, QueuedToastWaitsForTheFadeOutThenShowsForItsOwnDuration) {
  ToastManager::shared().isQueueEnabled = true;
  useDurations(0.002, 60);
  Completions first, second;
  toast("first", 60, first.recorder());
  toast("second", 0.01, second.recorder());
  ASSERT_EQ(active().size(), 1u);
  ASSERT_EQ(queued().size(), 1u);
  ToastView* waiting = queued().front();
  EXPECT_FALSE(waiting->isVisible());
  EXPECT_EQ(waiting->duration, 0.01);
  EXPECT_EQ(waiting->point, QPointF(200, 600));

  QTest::mousePress(active().front(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(pumpUntil([&] { return !first.flags.empty(); }));
  EXPECT_EQ(first.flags, std::vector<bool>{true});
  // The second shows as the first is removed, and ends by its own time.
  ASSERT_EQ(active().size(), 1u);
  EXPECT_EQ(active().front(), waiting);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(waiting->isVisible());
  EXPECT_EQ(waiting->timer->interval(), 10);
  ASSERT_TRUE(pumpUntil([&] { return !second.flags.empty(); }));
  EXPECT_EQ(second.flags, std::vector<bool>{false});
}

TEST_F(ToastQueue, HidingAToastFadingOutOrWaitingIsIgnored) {
  ToastManager::shared().isQueueEnabled = true;
  useDurations(0.05, 60);
  Completions first;
  toast("first", 60, first.recorder());
  toast("second", 60);
  toast("third", 60);
  ASSERT_EQ(queued().size(), 2u);
  ToastPresenter::of(&host).hideToast(queued().back(), true);
  EXPECT_FALSE(queued().back()->hiding);
  ToastView* shown = active().front();
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(shown->hiding);
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_TRUE(pumpUntil([&] { return !first.flags.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(first.flags, std::vector<bool>{true});
  ASSERT_EQ(active().size(), 1u);
  EXPECT_EQ(active().front()->messageLabel()->text(), "second");
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued().front()->messageLabel()->text(), "third");
}

using ToastAnnouncement = ToastTest;

std::vector<QObject*>* alerts = nullptr;

TEST_F(ToastAnnouncement, ShownToastIsAnnouncedAsAnAlert) {
  std::vector<ToastView*> announced;
  QObject::connect(
      &ToastPresenter::of(&host), &ToastPresenter::toastAnnounced, [&](ToastView* toast) {
        announced.push_back(toast);
        EXPECT_TRUE(toast->fading && toast->fading->state() == QAbstractAnimation::Running);
      });
  std::vector<QObject*> seen;
  alerts = &seen;
  const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
    if (alerts && event->type() == QAccessible::Alert) alerts->push_back(event->object());
  });
  toast("Aadhaar number masked", 60);
  QAccessible::installUpdateHandler(previous);
  alerts = nullptr;

  ASSERT_EQ(active().size(), 1u);
  ToastView* shown = active().front();
  EXPECT_EQ(announced, std::vector<ToastView*>{shown});
  EXPECT_EQ(shown->accessibleName(), "Aadhaar number masked");
  // Assistive technology hears of it only while one is running.
  if (QAccessible::isActive()) {
    EXPECT_EQ(seen, std::vector<QObject*>{shown});
  }
}

using ToastHostLife = ToastTest;

TEST_F(ToastHostLife, CompletionMayCloseTheHost) {
  ToastManager::shared().isQueueEnabled = true;
  useDurations(0.002, 0.005);
  auto* screen = new QWidget(&host);
  screen->resize(400, 800);
  QPointer<QWidget> guard(screen);
  bool ended = false;
  makeToast(screen, "closing", 0.005, QPointF(200, 600), std::nullopt, std::nullopt,
            ToastManager::shared().style, [&](bool) {
              ended = true;
              delete screen;
            });
  makeToast(screen, "never shown", 0.005, QPointF(200, 600), std::nullopt, std::nullopt,
            ToastManager::shared().style, {});
  ASSERT_TRUE(pumpUntil([&] { return ended; }));
  EXPECT_TRUE(guard.isNull());
}

TEST_F(ToastHostLife, HostDestroyedWhileToastsShowAndWait) {
  ToastManager::shared().isQueueEnabled = true;
  auto screen = std::make_unique<QWidget>(&host);
  screen->resize(400, 800);
  bool called = false;
  for (int i = 0; i < 3; ++i)
    makeToast(screen.get(), "t", 60, QPointF(200, 600), std::nullopt, std::nullopt,
              ToastManager::shared().style, [&](bool) { called = true; });
  QTest::mousePress(ToastPresenter::find(screen.get())->activeToasts().front(), Qt::LeftButton);
  screen.reset();
  QTest::qWait(5);
  EXPECT_FALSE(called);
}

TEST_F(ToastHostLife, ToastKeepsItsShareOfTheRoomAroundItWhenTheHostResizes) {
  toast("Hello", 60);
  ToastView* shown = active().front();
  const QRectF before = shown->frame();
  host.resize(600, 800);
  EXPECT_EQ(shown->frame().size(), before.size());
  EXPECT_EQ(shown->frame().center(), QPointF(300, 600));
  host.resize(600, 400);
  const double h = before.height();
  EXPECT_NEAR(shown->frame().top(), before.top() * (400 - h) / (800 - h), 1e-9);
}

}  // namespace
