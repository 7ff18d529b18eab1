// The window of `veltrio mask`: the size it opens at on its screen, frame
// and all, the wait for the user's answer (in the event loop, idle until
// something happens), and noticing a window that is destroyed while the
// command waits on it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

namespace veltrio::cli {

// `wanted`, each side cut to the side of `available` (never below 1).
QSize sizeWithin(QSize wanted, QSize available);

// A screen as a window is fitted to it, in device-independent pixels.
struct ScreenRoom {
  QRect screen;               // the whole screen
  QRect available;            // the usable area the platform tells
  bool availableTold = true;  // false: the platform tells only the whole screen
  QMargins frame;             // the window frame the platform tells
  bool frameTold = true;      // false: not told yet, or drawn where Qt cannot see it
};

// The client area of a window that wants `wanted` and is at `client` now:
// each side cut so that client and frame fit the usable area (never below
// 1), then moved the least for the frame to lie within it. Where the platform
// does not tell the usable area or the frame, room is kept for a panel and a
// title bar.
QRect geometryWithin(QSize wanted, QRect client, const ScreenRoom& room);

// What the platform tells now of the top-level `window`'s screen and frame.
ScreenRoom roomOf(const QWidget& window);

// Resizes the top-level `window`, not yet shown, to `wanted` cut to its
// screen's usable area less its frame; once shown and framed, fits it again
// by the frame the platform then tells, moving it into the area where the
// platform lets a window be placed.
void resizeWithinScreen(QWidget& window, QSize wanted);

// Runs the event loop until `ready` holds, asked each time the loop has
// handled the events at hand; false when `limitMs` passes first.
bool waitFor(const std::function<bool()>& ready, int limitMs);

// Watches a shown top-level widget for its native window going before the
// widget was closed: the platform dropping its surface, or another X client
// destroying it (which Qt itself takes for an unmapping).
class WindowLoss : public QObject, public QAbstractNativeEventFilter {
 public:
  // Watches `window` from now on; it must be shown.
  explicit WindowLoss(QWidget& window);
  ~WindowLoss() override;

  // The native window went before the widget was closed.
  bool lost() const { return lost_; }

  // Takes note of X's report that the watched window was destroyed; lets
  // every event through.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  WId id_ = 0;
  bool closed_ = false;
  bool lost_ = false;
};

}  // namespace veltrio::cli
