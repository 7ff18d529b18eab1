#include "MaskWindow.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace veltrio::cli {

QSize sizeWithin(QSize wanted, QSize available) {
  return QSize(std::max(1, std::min(wanted.width(), available.width())),
               std::max(1, std::min(wanted.height(), available.height())));
}

void resizeWithinScreen(QWidget& window, QSize wanted) {
  const QScreen* screen = window.screen();
  if (!screen) {
    window.resize(wanted);
    return;
  }
  QMargins frame;
  if (const QWindow* handle = window.windowHandle()) frame = handle->frameMargins();
  window.resize(sizeWithin(wanted, screen->availableGeometry().marginsRemoved(frame).size()));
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
