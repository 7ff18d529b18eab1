#include "MaskWindow.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace veltrio::cli {

namespace {

// Room kept where the platform does not tell, in device-independent pixels.
// A frame not told yet (X, before the window manager framed the window) or
// drawn by a Wayland compositor: a title bar of 36 and borders of 4; frames
// measured: 1/22/1/5 (left/top/right/bottom) from a window manager under X,
// 3/30/3/3 from Qt's own decoration under a Wayland compositor.
constexpr QMargins kAssumedFrame(4, 36, 4, 4);
// Panels under Wayland, where the usable area is told as the whole screen:
// 48 off the screen's width and height (a compositor's panel measured 32;
// desktop panels run to 48). Only the size counts there: the compositor
// places the window.
constexpr int kPanelRoom = 48;

bool onWayland() { return QGuiApplication::platformName().startsWith("wayland"); }

// Moves the span [start, start + length) the least to lie within
// [low, high), or to start at `low` when it is longer.
int movedWithin(int start, int length, int low, int high) {
  return std::max(low, std::min(start, high - length));
}

// Fits its window again on the first exposure, when the platform tells the
// frame; then goes.
class ScreenFit : public QObject {
 public:
  ScreenFit(QWidget& window, QSize wanted) : QObject(&window), window_(window), wanted_(wanted) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWindow* handle = window_.windowHandle();
    if (watched == &window_ && event->type() == QEvent::Show && handle) {
      handle->installEventFilter(this);
    } else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
      const QRect client = geometryWithin(wanted_, window_.geometry(), roomOf(window_));
      // A Wayland client cannot place its window, only size it.
      if (onWayland()) {
        window_.resize(client.size());
      } else if (client != window_.geometry()) {
        window_.setGeometry(client);
      }
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
  QSize wanted_;
};

}  // namespace

QSize sizeWithin(QSize wanted, QSize available) {
  return QSize(std::max(1, std::min(wanted.width(), available.width())),
               std::max(1, std::min(wanted.height(), available.height())));
}

QRect geometryWithin(QSize wanted, QRect client, const ScreenRoom& room) {
  QRect area = room.available;
  if (!room.availableTold) area = room.screen.adjusted(0, 0, -kPanelRoom, -kPanelRoom);
  const QMargins frame = room.frameTold ? room.frame : kAssumedFrame;
  const QSize size = sizeWithin(wanted, area.marginsRemoved(frame).size());
  const QSize framed = size.grownBy(frame);
  const int x = movedWithin(client.x() - frame.left(), framed.width(), area.left(),
                            area.left() + area.width());
  const int y = movedWithin(client.y() - frame.top(), framed.height(), area.top(),
                            area.top() + area.height());
  return QRect(QPoint(x + frame.left(), y + frame.top()), size);
}

ScreenRoom roomOf(const QWidget& window) {
  ScreenRoom room;
  if (const QScreen* screen = window.screen()) {
    room.screen = screen->geometry();
    room.available = screen->availableGeometry();
  }
  // Qt under Wayland has no word of the compositor's panels.
  room.availableTold = !onWayland() || room.available != room.screen;
  const QWindow* handle = window.windowHandle();
  if (handle) room.frame = handle->frameMargins();
  // No frame is news only from X once the window is shown (no window
  // manager, or one that frames nothing); elsewhere it means none told yet.
  room.frameTold = !room.frame.isNull() ||
                   (handle && handle->isExposed() && QGuiApplication::platformName() == "xcb");
  return room;
}

void resizeWithinScreen(QWidget& window, QSize wanted) {
  window.resize(geometryWithin(wanted, window.geometry(), roomOf(window)).size());
  new ScreenFit(window, wanted);
}

bool waitFor(const std::function<bool()>& ready, int limitMs) {
  if (ready()) return true;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  // What the wait is for changes only while events are handled: asked again
  // each time the loop is about to sleep, it needs no polling.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &loop, [&] {
                     if (ready()) loop.quit();
                   });
  limit.start(std::max(0, limitMs));
  loop.exec();
  return ready();
}

WindowLoss::WindowLoss(QWidget& window) : window_(&window), id_(window.internalWinId()) {
  window.installEventFilter(this);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

WindowLoss::~WindowLoss() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool WindowLoss::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  if (event->type() == QEvent::WinIdChange) {
    id_ = window_->internalWinId();
  } else if (event->type() == QEvent::Close) {
    closed_ = true;
  } else if (event->type() == QEvent::PlatformSurface &&
             static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
             !closed_) {
    // Qt hides the widget first, so only a close tells the two apart.
    lost_ = true;
  }
  return false;
}

bool WindowLoss::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message || !window_ || id_ == 0) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  if (destroyed->window == id_ && !closed_) lost_ = true;
  return false;
}

}  // namespace veltrio::cli
