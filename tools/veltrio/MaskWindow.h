// The window of `veltrio mask`: the size it opens at on its screen, the wait
// for the user's answer (in the event loop, idle until something happens),
// and noticing a window that is destroyed while the command waits on it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

namespace veltrio::cli {

// `wanted`, each side cut to the side of `available` (never below 1).
QSize sizeWithin(QSize wanted, QSize available);

// Resizes the top-level `window` to `wanted`, cut to the available area of
// the screen it opens on, less the window frame where the platform knows it.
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
