// Building, showing, timing and dismissing toasts on a hosting widget. A
// host holds the toasts it shows and those waiting their turn; each toast
// fades in, runs its timer from the end of the fade-in, and fades out when
// the timer ends or a press dismisses it.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VeltrioSDK/TextMeasure.h"
#include "VeltrioSDK/ToastStyle.h"
#include "VeltrioSDK/ToastView.h"

class QWidget;

namespace veltrio {

// What building a toast refuses.
class ToastError : public std::exception {
 public:
  enum Code { missingParameters };
  explicit ToastError(Code code) : code(code) {}
  const char* what() const noexcept override;
  Code code;
};

// Lays out a toast for `host`'s size: the image at the top left, title and
// message to its right, one below the other, padded by the style. A null
// image counts as absent. Non-finite paddings, sizes and shadow values count
// as 0; paddings, the image size and the shadow stay within the host's
// size, and so does the toast's frame. Throws
// ToastError::missingParameters when message, title and image are all
// absent. Main thread only.
std::unique_ptr<ToastView> toastViewForMessage(QWidget* host, const std::optional<QString>& message,
                                               const std::optional<QString>& title,
                                               const std::optional<QImage>& image,
                                               const ToastStyle& style,
                                               const TextMeasure& measure = defaultTextMeasure());

// Builds a toast and shows it on `host` centred at `point` for `duration`
// seconds after its fade-in. Without message, title and image it writes
// "Error: message, title, and image cannot all be nil" to stderr and shows
// nothing. From another thread the call is posted to the main thread's
// event loop (`measure` must then outlive it); a host gone by then shows
// nothing.
void makeToast(QWidget* host, const std::optional<QString>& message, double duration, QPointF point,
               const std::optional<QString>& title, const std::optional<QImage>& image,
               const ToastStyle& style, std::function<void(bool)> completion,
               const TextMeasure& measure = defaultTextMeasure());

// Shows a built toast on `host`, or queues it when queueing is on and the
// host already shows one. Main thread only.
void showToast(QWidget* host, std::unique_ptr<ToastView> toast, double duration, QPointF point,
               std::function<void(bool)> completion);

// The toasts of one hosting widget: a child object of it, made on first use.
class ToastPresenter : public QObject {
  Q_OBJECT
 public:
  // The host's presenter, made when it has none yet.
  static ToastPresenter& of(QWidget* host);
  // The host's presenter, or null when it never had a toast.
  static ToastPresenter* find(const QWidget* host);

  // Toasts shown now, oldest first.
  const std::vector<QPointer<ToastView>>& activeToasts() const { return active_; }
  // Toasts waiting, in turn.
  std::vector<ToastView*> queue() const;

  void showToast(std::unique_ptr<ToastView> toast, double duration, QPointF point,
                 std::function<void(bool)> completion);
  // Fades the toast out, then removes it, reports `fromTap` to its
  // completion and shows the next waiting toast. A toast already fading out,
  // or not shown by this host, is left alone.
  void hideToast(ToastView* toast, bool fromTap);
  // A press on a toast: hides it as tapped.
  void handleToastTapped(ToastView* toast);
  // A toast's timer ran out: hides it when it is still shown.
  void toastTimerDidFinish(ToastView* toast);

 signals:
  // A toast started fading in and was announced to assistive technology:
  // shown as an alert message, and sent as an alert (either reaches it only
  // while it is active).
  void toastAnnounced(veltrio::ToastView* toast);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ToastPresenter(QWidget* host);
  ~ToastPresenter() override;
  void present(ToastView* toast, double duration, QPointF point);
  void finishHide(ToastView* toast, bool fromTap);
  void showNext();
  // A shown or waiting toast deleted by someone else: its completion gets
  // false (true when a press had started its fade-out) on the event loop,
  // and when it was shown the next waiting toast shows.
  void toastDestroyed(ToastView* toast);
  QWidget* host() const;

  std::vector<QPointer<ToastView>> active_;
  std::deque<std::unique_ptr<ToastView>> queue_;
};

}  // namespace veltrio
