// Toasts on a live widget: placement by show_toast, fading and timing,
// dismissal by a press, queueing, the announcement, and hosts that go away.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPointingDevice>
#include <QTest>
#include <QThread>
#include <memory>

#include "VeltrioSDK/Toast.h"
#include "toast_support.h"

using namespace veltrio;
using toast_test::Completions;
using toast_test::pumpUntil;
using toast_test::ToastTest;

namespace {

using ToastShow = ToastTest;

// show_toast only posts the work, so nothing is active until the event loop runs. The expected
// centre mixes two moments. 600 is 200 above the 800-pixel height the host had when show_toast was
// called. 150 is half of the 300-pixel width the host has by the time the toast appears.
TEST_F(ToastShow, CentresAtHalfWidthAndTwoHundredAboveTheBottomOnTheEventLoop) {
  show_toast(&host, "Saved");
  // Posted, not shown yet; the height is the one at the call.
  EXPECT_TRUE(active().empty());
  host.resize(300, 500);
  // pumpUntil drives the event loop until the condition holds and returns false if it never does,
  // so ASSERT stops the test rather than reading an empty list.
  ASSERT_TRUE(pumpUntil([&] { return active().size() == 1; }));
  const ToastView* toast = active().front();
  EXPECT_EQ(toast->frame().center(), QPointF(150, 600));
  EXPECT_EQ(toast->parentWidget(), &host);
  EXPECT_TRUE(toast->isVisible());
  ASSERT_TRUE(toast->messageLabel());
  EXPECT_EQ(toast->messageLabel()->text(), "Saved");
  // A plain message builds only the message label; the title label and image view stay null.
  EXPECT_FALSE(toast->titleLabel());
  EXPECT_FALSE(toast->imageView());
  // Shared duration and fade: 2 s after a 0.2 s fade-in.
  EXPECT_EQ(toast->timer->interval(), 2000);
  EXPECT_EQ(toast->fading->duration(), 200);
  // The timer is not running yet because the fade-in is still under way; the next test shows the
  // count starting only once alpha reaches 1.
  EXPECT_FALSE(toast->timer->isActive());
}

// Two ways to get nothing: a null host, and a host deleted after show_toast has posted its work
// but before the loop runs it. Neither leaves a ToastView behind, and the completion is never
// called.
TEST_F(ToastShow, NullOrVanishedControllerShowsNothing) {
  show_toast(nullptr, "nowhere");
  auto* gone = new QWidget(&host);
  bool called = false;
  show_toast(gone, "late", [&](bool) { called = true; });
  delete gone;
  // One pass of the loop is enough to run the posted show, which must find its host gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(host.findChildren<ToastView*>().isEmpty());
}

TEST_F(ToastShow, TimeCountsFromTheEndOfTheFadeIn) {
  // A fade of 0.03 s and a shared duration of 60 s, matching the 60000 ms interval checked below.
  useDurations(0.03, 60);
  Completions done;
  show_toast(&host, "Hello", done.recorder());
  ASSERT_TRUE(pumpUntil([&] { return !active().empty(); }));
  ToastView* toast = active().front();
  // Alpha is still below 1 here, so the toast is caught part-way through its fade-in.
  EXPECT_LT(toast->alpha(), 1.0);
  EXPECT_FALSE(toast->timer->isActive());
  ASSERT_TRUE(pumpUntil([&] { return toast->timer->isActive(); }));
  EXPECT_EQ(toast->alpha(), 1.0);
  EXPECT_EQ(toast->timer->interval(), 60000);
  // A press ends the minute at once.
  QTest::mousePress(toast, Qt::LeftButton, {}, toast->rect().center());
  // The press stops the timer at once, but the completion only arrives later, after the fade-out,
  // with true.
  EXPECT_FALSE(toast->timer->isActive());
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{true});
}

// mouseOnText presses two pixels inside the message label's corner, so a press landing on the
// label must still dismiss the toast.
enum class Press { none, mouse, touch, mouseOnText };

struct EndingCase {
  std::string name;
  bool tapToDismiss;
  Press press;
  // true when a press ended the toast, false when its time ran out or the press was ignored.
  bool fromTap;  // the completion's flag
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ToastEnding : public ToastTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(ToastEnding, CompletionTellsHowTheToastEnded) {
  const EndingCase& c = GetParam();
  ToastManager::shared().isTapToDismissEnabled = c.tapToDismiss;
  useDurations(0.002, 0.02);
  Completions done;
  // A 0.02 s duration with a 0.002 s fade, so a toast that is not pressed ends on its own within a
  // few pumps.
  toast("Unknown Document\nCan manually mask", 0.02, done.recorder());
  ASSERT_EQ(active().size(), 1u);
  QPointer<ToastView> toast = active().front();
  const QPoint centre = toast->rect().center();
  // Static, so a single touch device is created and reused by every case rather than one per case.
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
      // Touch goes to the host at the toast's centre, mapped into host coordinates, and the
      // release follows at the same point.
      QTest::touchEvent(&host, touchScreen).press(0, toast->mapTo(&host, centre), &host);
      QTest::touchEvent(&host, touchScreen).release(0, toast->mapTo(&host, centre), &host);
      break;
  }
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{c.fromTap});
  EXPECT_TRUE(active().empty());
  ASSERT_TRUE(pumpUntil([&] { return toast.isNull(); }));  // removed and released
  // 40 ms is twice the 20 ms duration, so a timer left running after a dismissal would have fired
  // a second report by now.
  QTest::qWait(40);  // no second report after the toast's time
  EXPECT_EQ(done.flags.size(), 1u);
}

// The third argument names each instantiated test after its case.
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

// With queueing off, both toasts are active at once, placed on top of each other, and nothing
// waits.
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
  // A 0.002 s fade keeps the hand-over quick; the first toast's 60 s means only a press can end
  // it.
  useDurations(0.002, 60);
  Completions first, second;
  toast("first", 60, first.recorder());
  toast("second", 0.01, second.recorder());
  ASSERT_EQ(active().size(), 1u);
  ASSERT_EQ(queued().size(), 1u);
  ToastView* waiting = queued().front();
  EXPECT_FALSE(waiting->isVisible());
  EXPECT_EQ(waiting->duration, 0.01);
  // The waiting toast already holds its duration and position, (200, 600), taken when it was
  // queued.
  EXPECT_EQ(waiting->point, QPointF(200, 600));

  // (5, 5) is in the toast's own coordinates, which places the press inside its frame.
  QTest::mousePress(active().front(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(pumpUntil([&] { return !first.flags.empty(); }));
  EXPECT_EQ(first.flags, std::vector<bool>{true});
  // The second shows as the first is removed, and ends by its own time.
  ASSERT_EQ(active().size(), 1u);
  EXPECT_EQ(active().front(), waiting);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(waiting->isVisible());
  // The shown toast's 0.01 s becomes a 10 ms interval; the shared 60 s does not apply to it.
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
  // Asking to hide a toast that is still queued changes nothing: it does not start hiding, and it
  // keeps its place.
  ToastPresenter::of(&host).hideToast(queued().back(), true);
  EXPECT_FALSE(queued().back()->hiding);
  ToastView* shown = active().front();
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(shown->hiding);
  // A second press on a toast that is already fading out must not produce another report, which
  // the {true} below checks.
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_TRUE(pumpUntil([&] { return !first.flags.empty(); }));
  // One more pass of the loop gives a stray second report the chance to arrive before the flags
  // are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(first.flags, std::vector<bool>{true});
  ASSERT_EQ(active().size(), 1u);
  EXPECT_EQ(active().front()->messageLabel()->text(), "second");
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued().front()->messageLabel()->text(), "third");
}

using ToastAnnouncement = ToastTest;

struct Announcement {
  QObject* object;
  QAccessible::Event type;
  // Recorded when the event arrives, since the object may be gone or changed by the time the test
  // reads it.
  QAccessible::Role role;  // of the object when announced
};
// Global because installUpdateHandler takes a plain function pointer, and the lambda can only
// convert to one if it captures nothing.
std::vector<Announcement>* announcements = nullptr;

// Every accessibility event for the test's span (they flow only while
// assistive technology is active).
class AnnouncementRecorder {
 public:
  explicit AnnouncementRecorder(std::vector<Announcement>& into) {
    announcements = &into;
    // installUpdateHandler returns the handler it replaces; the destructor puts that one back.
    previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      // Events that come in while no vector is set are dropped.
      if (!announcements) return;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(event->object());
      announcements->push_back(
          {event->object(), event->type(), iface ? iface->role() : QAccessible::NoRole});
    });
  }
  ~AnnouncementRecorder() {
    QAccessible::installUpdateHandler(previous_);
    announcements = nullptr;
  }

 private:
  QAccessible::UpdateHandler previous_;
};

TEST_F(ToastAnnouncement, ShownToastIsAnnouncedAsAnAlert) {
  std::vector<ToastView*> announced;
  QObject::connect(
      &ToastPresenter::of(&host), &ToastPresenter::toastAnnounced, [&](ToastView* toast) {
        announced.push_back(toast);
        // The announcement arrives while the fade-in is running, so the toast is already visible
        // and carries the AlertMessage role.
        EXPECT_TRUE(toast->fading && toast->fading->state() == QAbstractAnimation::Running);
        // Shown by now, as an alert message: what a Linux screen reader
        // announces when it appears.
        EXPECT_TRUE(toast->isVisible());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toast);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
      });
  std::vector<Announcement> seen;
  {
    // Scoped so the earlier handler is restored before the assertions below run.
    AnnouncementRecorder recorder(seen);
    toast("Aadhaar number masked", 60);
  }
  ASSERT_EQ(active().size(), 1u);
  ToastView* shown = active().front();
  EXPECT_EQ(announced, std::vector<ToastView*>{shown});
  // Accessibility events only flow while assistive technology is active; without it, only the
  // toastAnnounced signal is checked.
  if (QAccessible::isActive()) {
    bool showing = false, alert = false;
    for (const Announcement& a : seen) {
      // Only events for the shown toast count, and each of them must carry the AlertMessage role.
      if (a.object != shown) continue;
      EXPECT_EQ(a.role, QAccessible::AlertMessage);
      showing = showing || a.type == QAccessible::ObjectShow;
      alert = alert || a.type == QAccessible::Alert;
    }
    EXPECT_TRUE(showing);
    EXPECT_TRUE(alert);
  }
}

// What assistive technology reads of a toast.
struct SpokenCase {
  // In the cases below, the name is the title if there is one and otherwise the message. The
  // description is the message only when a title is also present. An image adds nothing.
  std::string name;
  std::optional<QString> title, message;
  bool image;
  QString spokenName, description;
};

void PrintTo(const SpokenCase& c, std::ostream* os) { *os << c.name; }

class ToastSpoken : public ToastTest, public testing::WithParamInterface<SpokenCase> {};

TEST_P(ToastSpoken, AlertMessageWithTitleAsNameAndMessageAsDescription) {
  const SpokenCase& c = GetParam();
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::green);
  // makeToast with a 60 s duration, so the toast is still up when its accessible interface is
  // read.
  makeToast(&host, c.message, 60, QPointF(200, 600), c.title,
            c.image ? std::optional(picture) : std::nullopt, ToastManager::shared().style, {});
  ASSERT_EQ(active().size(), 1u);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(active().front());
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
  EXPECT_EQ(iface->text(QAccessible::Name), c.spokenName);
  EXPECT_EQ(iface->text(QAccessible::Description), c.description);
  EXPECT_FALSE(iface->state().invisible);
}

INSTANTIATE_TEST_SUITE_P(
    Toasts, ToastSpoken,
    testing::Values(SpokenCase{"TitleAndMessage", "Done", "Aadhaar number masked", false, "Done",
                               "Aadhaar number masked"},
                    SpokenCase{"MessageOnly", std::nullopt, "Unknown Document\nCan manually mask",
                               false, "Unknown Document\nCan manually mask", ""},
                    SpokenCase{"TitleOnly", "Saved", std::nullopt, false, "Saved", ""},
                    SpokenCase{"ImageAndMessage", std::nullopt, "Masked", true, "Masked", ""}),
    [](const auto& info) { return info.param.name; });

using ToastHostLife = ToastTest;

// The first completion deletes its own host while a second toast is still waiting. The test passes
// if the loop survives this and the guard shows the host gone.
TEST_F(ToastHostLife, CompletionMayCloseTheHost) {
  ToastManager::shared().isQueueEnabled = true;
  useDurations(0.002, 0.005);
  auto* screen = new QWidget(&host);
  screen->resize(400, 800);
  QPointer<QWidget> guard(screen);
  bool ended = false;
  // screen is a raw pointer captured by reference; the QPointer guard is the only way to see the
  // delete.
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

// The host is destroyed while one toast is fading out after a press and two more wait. No
// completion may run afterwards.
TEST_F(ToastHostLife, HostDestroyedWhileToastsShowAndWait) {
  ToastManager::shared().isQueueEnabled = true;
  auto screen = std::make_unique<QWidget>(&host);
  screen->resize(400, 800);
  bool called = false;
  for (int i = 0; i < 3; ++i)
    makeToast(screen.get(), "t", 60, QPointF(200, 600), std::nullopt, std::nullopt,
              ToastManager::shared().style, [&](bool) { called = true; });
  // With no position given, QTest presses at the centre of the widget, starting the first toast's
  // fade-out.
  QTest::mousePress(ToastPresenter::find(screen.get())->activeToasts().front(), Qt::LeftButton);
  screen.reset();
  // Gives any leftover timer or animation 5 ms to fire a late completion.
  QTest::qWait(5);
  EXPECT_FALSE(called);
}

// The host deletes a toast of its own (shown ones are its children; a
// waiting one it can reach through the queue).
enum class Deleted { shown, fadingIn, fadingOutAfterPress, waiting };

struct DeletedCase {
  std::string name;
  Deleted which;
  // first's report for most cases; the waiting case checks second's instead. Only a toast whose
  // fade-out a press had already started reports true.
  std::vector<bool> deletedReports;  // what the deleted toast's completion hears
};

void PrintTo(const DeletedCase& c, std::ostream* os) { *os << c.name; }

class ToastDeleted : public ToastTest, public testing::WithParamInterface<DeletedCase> {};

TEST_P(ToastDeleted, CompletionRunsOnceAndTheQueueGoesOn) {
  const DeletedCase& c = GetParam();
  ToastManager::shared().isQueueEnabled = true;
  // A 60 s fade keeps the toast mid-fade at deletion for fadingIn and fadingOutAfterPress; the
  // other cases fade in almost at once.
  useDurations(c.which == Deleted::fadingIn || c.which == Deleted::fadingOutAfterPress ? 60 : 0.001,
               60);
  Completions first, second, third;
  toast("first", 60, first.recorder());
  toast("second", 0.005, second.recorder());
  toast("third", 0.005, third.recorder());
  ASSERT_EQ(active().size(), 1u);
  ASSERT_EQ(queued().size(), 2u);
  QPointer<ToastView> shown = active().front();
  // For the shown case, wait until the fade-in has ended and the timer runs, so the deletion hits
  // a fully shown toast.
  if (c.which == Deleted::shown) ASSERT_TRUE(pumpUntil([&] { return shown->timer->isActive(); }));
  if (c.which == Deleted::fadingOutAfterPress) {
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(shown->hiding);
  }
  if (c.which == Deleted::waiting) {
    // Deleting the waiting second toast takes it out of the queue at once and reports false; the
    // shown first toast is untouched.
    delete queued().front();
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(active().size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !second.flags.empty(); }));
    EXPECT_EQ(second.flags, c.deletedReports);
    // Shorter fades let the press below end the first toast and let third run quickly.
    useDurations(0.001, 60);
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(pumpUntil([&] { return !third.flags.empty(); }));
    EXPECT_EQ(first.flags, std::vector<bool>{true});
    EXPECT_EQ(third.flags, std::vector<bool>{false});
    EXPECT_EQ(second.flags.size(), 1u);
    return;
  }
  // Deleting the shown toast empties the active list straight away.
  delete shown.data();
  EXPECT_TRUE(active().empty());
  // Shorter fades let second and third, each lasting 0.005 s, show and end in turn.
  useDurations(0.001, 60);
  ASSERT_TRUE(pumpUntil([&] { return !third.flags.empty(); }));
  EXPECT_EQ(first.flags, c.deletedReports);
  EXPECT_EQ(second.flags, std::vector<bool>{false});
  EXPECT_EQ(third.flags, std::vector<bool>{false});
  EXPECT_TRUE(active().empty());
  EXPECT_TRUE(queued().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Toasts, ToastDeleted,
    testing::Values(DeletedCase{"Shown", Deleted::shown, {false}},
                    DeletedCase{"FadingIn", Deleted::fadingIn, {false}},
                    DeletedCase{"FadingOutAfterAPress", Deleted::fadingOutAfterPress, {true}},
                    DeletedCase{"Waiting", Deleted::waiting, {false}}),
    [](const auto& info) { return info.param.name; });

using ToastThreads = ToastTest;

// makeToast is called on a worker thread. The toast must still appear and run out its time
// (reporting false) through a presenter on the host's thread.
TEST_F(ToastThreads, MakeToastFromAWorkerThreadShowsOnTheMainThread) {
  useDurations(0.001, 0.005);
  Completions done;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    makeToast(&host, "from a worker", 0.005, QPointF(200, 600), "Title", std::nullopt,
              ToastManager::shared().style, done.recorder());
  }));
  worker->start();
  // wait returns false if the worker has not finished within 2000 ms.
  ASSERT_TRUE(worker->wait(2000));
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{false});
  // The presenter is the host's, on the main thread.
  const ToastPresenter* presenter = ToastPresenter::find(&host);
  ASSERT_TRUE(presenter);
  EXPECT_EQ(presenter->thread(), host.thread());
  // Exactly one presenter is a child of the host, so the call from the worker did not make one of
  // its own.
  EXPECT_EQ(host.findChildren<ToastPresenter*>().size(), 1);
}

// After a resize the size stays the same, the centre follows the new half-width, and the top keeps
// its proportion of the vertical room left over.
TEST_F(ToastHostLife, ToastKeepsItsShareOfTheRoomAroundItWhenTheHostResizes) {
  toast("Hello", 60);
  ToastView* shown = active().front();
  const QRectF before = shown->frame();
  host.resize(600, 800);
  EXPECT_EQ(shown->frame().size(), before.size());
  EXPECT_EQ(shown->frame().center(), QPointF(300, 600));
  host.resize(600, 400);
  const double h = before.height();
  // Example: a 60-pixel-high toast centred at 600 has its top at 570. After the resize that top
  // becomes 570 × 340 / 740 ≈ 261.9.
  EXPECT_NEAR(shown->frame().top(), before.top() * (400 - h) / (800 - h), 1e-9);
}

}  // namespace
