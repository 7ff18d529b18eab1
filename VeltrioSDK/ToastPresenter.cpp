/*
 * Builds toast views and runs their life on a host widget. makeToast lays out image, title and
 * message within the host's room, then hands the view to the one ToastPresenter kept as the host's
 * direct child. The presenter either queues the toast (queueing on and one already shown) or
 * presents it: fade-in, then a single-shot timer, then fade-out on timeout or tap, after which
 * finishHide calls the completion and shows the next waiting toast. active_ holds shown toasts by
 * QPointer, queue_ owns the waiting ones, and each view's destroying signal reaches toastDestroyed
 * so a toast deleted elsewhere still reports.
 */
#include "VeltrioSDK/ToastPresenter.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace veltrio {

namespace {

// Rounds to whole milliseconds, so 1.25 gives 1250; zero, negative and NaN give 0 (NaN fails the >
// test), and values too large for an int give INT_MAX rather than overflowing.
int milliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= INT_MAX / 1000.0) return INT_MAX;
  return static_cast<int>(std::lround(seconds * 1000));
}

// The standard ease-out and ease-in timing curves.
QEasingCurve cubic(QPointF c1, QPointF c2) {
  // One cubic segment from (0,0) through the two control points to (1,1).
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

}  // namespace

const char* ToastError::what() const noexcept {
  return "Error: message, title, and image cannot all be nil";
}

namespace {

// A style length: non-finite counts as 0, and it stays within lo...hi.
double bounded(double value, double lo, double hi) {
  return std::isfinite(value) ? std::clamp(value, lo, hi) : 0.0;
}

// The style with its lengths made safe for a host of W x H: paddings and
// the shadow's offset within the host's size either way, the image size
// within it, the shadow's radius within a quarter of its shorter side.
ToastStyle boundedStyle(const ToastStyle& style, double W, double H) {
  ToastStyle safe = style;
  safe.horizontalPadding = bounded(style.horizontalPadding, -W, W);
  safe.verticalPadding = bounded(style.verticalPadding, -H, H);
  safe.imageSize =
      QSizeF(bounded(style.imageSize.width(), 0, W), bounded(style.imageSize.height(), 0, H));
  safe.cornerRadius = bounded(style.cornerRadius, 0, std::max(W, H));
  // With a 400 by 100 host the shadow radius is held to at most 25.
  safe.shadowRadius = bounded(style.shadowRadius, 0, std::min(W, H) / 4);
  safe.shadowOffset = QSizeF(bounded(style.shadowOffset.width(), -W, W),
                             bounded(style.shadowOffset.height(), -H, H));
  return safe;
}

// A measured size: non-finite or negative counts as 0.
QSizeF measured(QSizeF size) {
  return {bounded(size.width(), 0, QWIDGETSIZE_MAX), bounded(size.height(), 0, QWIDGETSIZE_MAX)};
}

}  // namespace

std::unique_ptr<ToastView> toastViewForMessage(QWidget* host, const std::optional<QString>& message,
                                               const std::optional<QString>& title,
                                               const std::optional<QImage>& givenImage,
                                               const ToastStyle& givenStyle,
                                               const TextMeasure& measure) {
  // A null image counts as no image, so it cannot on its own satisfy the check below.
  const std::optional<QImage> image =
      givenImage && !givenImage->isNull() ? givenImage : std::nullopt;
  if (!message && !title && !image) throw ToastError(ToastError::missingParameters);
  // A null host gives a 0 by 0 room, so every bounded length and the frame come out zero.
  const double W = host ? std::max(0, host->width()) : 0;
  const double H = host ? std::max(0, host->height()) : 0;
  const ToastStyle style = boundedStyle(givenStyle, W, H);
  const double hp = style.horizontalPadding, vp = style.verticalPadding;

  const QRectF I = image ? QRectF(QPointF(hp, vp), style.imageSize) : QRectF();
  // A limit below zero (an image wider than the share) counts as zero.
  const QSizeF limit(std::max(0.0, W * style.maxWidthPercentage - I.width()),
                     std::max(0.0, H * style.maxHeightPercentage));
  // T and M stay empty rects when absent, so with no title the message starts at vp.
  QRectF T, M;
  if (title) {
    const QSizeF fit =
        measured(measure.sizeThatFits(*title, style.titleFont, style.titleNumberOfLines, limit));
    // The title's size is used as measured, while the message's is cut to the limit.
    T = QRectF(I.x() + I.width() + hp, vp, fit.width(), fit.height());
  }
  if (message) {
    const QSizeF fit = measured(
        measure.sizeThatFits(*message, style.messageFont, style.messageNumberOfLines, limit));
    M = QRectF(I.x() + I.width() + hp, T.y() + T.height() + vp,
               std::min(fit.width(), limit.width()), std::min(fit.height(), limit.height()));
  }
  // Both labels get the wider width L and one left edge X, so they form a single column.
  const double L = std::max(T.width(), M.width());
  const double X = std::max(T.x(), M.x());
  // For example hp 10, a 40-wide image and 100-wide text: X is 10+40+10 = 60 and width is max(60,
  // 170) = 170.
  const double width = std::max(I.width() + 2 * hp, X + L + hp);
  // An absent or zero-high message would put the bottom at 0 or a padding below the title, so the
  // title's bottom is used.
  const double bottom = (M.height() <= 0 && T.height() > 0) ? T.bottom() : M.bottom();
  const double height = std::max(bottom + vp, I.height() + 2 * vp);

  auto toast = std::make_unique<ToastView>(style);
  // Never larger than the view it is shown on.
  toast->setFrame(QRectF(0, 0, std::clamp(width, 0.0, W), std::clamp(height, 0.0, H)));
  if (title) {
    auto* label = new ToastLabel(*title, style.titleFont, style.titleAlignment,
                                 style.titleNumberOfLines, style.titleColor, toast->contentView());
    label->setObjectName(QStringLiteral("title"));
    // Giving both labels the shared width L lets each alignment act across the whole column.
    label->setFrame(QRectF(T.x(), T.y(), L, T.height()));
  }
  if (message) {
    auto* label =
        new ToastLabel(*message, style.messageFont, style.messageAlignment,
                       style.messageNumberOfLines, style.messageColor, toast->contentView());
    label->setObjectName(QStringLiteral("message"));
    label->setFrame(QRectF(M.x(), M.y(), L, M.height()));
  }
  if (image) {
    auto* view = new ToastImageView(*image, toast->contentView());
    view->setFrame(I);
  }
  // Read out as an alert: the title, then the message; a lone message is
  // the name.
  if (title) {
    toast->setAccessibleName(*title);
    if (message) toast->setAccessibleDescription(*message);
  } else if (message) {
    toast->setAccessibleName(*message);
  }
  return toast;
}

// May be called from any thread; the measure is captured by address, so it must outlive the queued
// call.
void makeToast(QWidget* host, const std::optional<QString>& message, double duration, QPointF point,
               const std::optional<QString>& title, const std::optional<QImage>& image,
               const ToastStyle& style, std::function<void(bool)> completion,
               const TextMeasure& measure) {
  auto* app = QCoreApplication::instance();
  if (!host || !app) return;
  if (QThread::currentThread() != app->thread()) {
    // Widgets live on the main thread: build the toast there.
    QPointer<QWidget> view(host);
    const TextMeasure* by = &measure;
    QMetaObject::invokeMethod(
        app,
        [view, message, duration, point, title, image, style, completion = std::move(completion),
         by]() mutable {
          // A host destroyed before the queued call runs drops the toast without calling its
          // completion.
          if (view)
            makeToast(view, message, duration, point, title, image, style, std::move(completion),
                      *by);
        },
        Qt::QueuedConnection);
    return;
  }
  std::unique_ptr<ToastView> toast;
  try {
    toast = toastViewForMessage(host, message, title, image, style, measure);
  } catch (const ToastError& error) {
    if (error.code == ToastError::missingParameters) std::fprintf(stderr, "%s\n", error.what());
    return;
  } catch (...) {
    return;
  }
  showToast(host, std::move(toast), duration, point, std::move(completion));
}

void showToast(QWidget* host, std::unique_ptr<ToastView> toast, double duration, QPointF point,
               std::function<void(bool)> completion) {
  if (!host || !toast) return;
  ToastPresenter::of(host).showToast(std::move(toast), duration, point, std::move(completion));
}

// One presenter per host; a new one is parented to the host, which then owns and deletes it.
ToastPresenter& ToastPresenter::of(QWidget* host) {
  if (auto* presenter = find(host)) return *presenter;
  return *new ToastPresenter(host);
}

ToastPresenter* ToastPresenter::find(const QWidget* host) {
  return host ? host->findChild<ToastPresenter*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Host events pass through eventFilter, which re-places shown toasts on resize.
ToastPresenter::ToastPresenter(QWidget* host) : QObject(host) { host->installEventFilter(this); }

// Waiting toasts go with the presenter; they tell it nothing on the way.
ToastPresenter::~ToastPresenter() {
  // Done before the members go, so toastDestroyed cannot run while the presenter is being torn
  // down.
  for (const auto& toast : queue_)
    if (toast) toast->disconnect(this);
}

QWidget* ToastPresenter::host() const { return static_cast<QWidget*>(parent()); }

std::vector<ToastView*> ToastPresenter::queue() const {
  std::vector<ToastView*> views;
  for (const auto& toast : queue_) views.push_back(toast.get());
  return views;
}

void ToastPresenter::showToast(std::unique_ptr<ToastView> toast, double duration, QPointF point,
                               std::function<void(bool)> completion) {
  if (!toast) return;
  // Stored on the view so the completion travels with the toast whether it waits or shows.
  toast->completion = ToastCompletionWrapper{std::move(completion)};
  // UniqueConnection keeps a toast passed in twice from reporting its destruction twice.
  connect(toast.get(), &ToastView::destroying, this, &ToastPresenter::toastDestroyed,
          Qt::UniqueConnection);
  // Pruning deleted toasts first keeps one destroyed elsewhere from counting as shown.
  std::erase_if(active_, [](const QPointer<ToastView>& t) { return t.isNull(); });
  // Otherwise the toast shows at once, even over others already shown.
  if (ToastManager::shared().isQueueEnabled && !active_.empty()) {
    toast->duration = duration;
    toast->point = point;
    queue_.push_back(std::move(toast));
    return;
  }
  // Ownership passes to the host as Qt parent; deleteLater in finishHide or the host's own
  // deletion frees it.
  ToastView* view = toast.release();
  view->setParent(host());
  present(view, duration, point);
}

void ToastPresenter::present(ToastView* toast, double duration, QPointF point) {
  const ToastManager& manager = ToastManager::shared();
  toast->setCenter(point);
  toast->setAlpha(0);
  // Taps reach this presenter's eventFilter, installed on the toast itself.
  if (manager.isTapToDismissEnabled) {
    toast->installEventFilter(this);
    toast->setAttribute(Qt::WA_AcceptTouchEvents);
  }
  active_.push_back(toast);
  toast->show();
  toast->raise();

  // The timer starts only when the fade-in ends.
  auto* timer = new QTimer(toast);
  timer->setSingleShot(true);
  // A duration of 3.0 gives 3000 ms; zero or less fires on the next loop pass once started.
  timer->setInterval(milliseconds(duration));
  QPointer<ToastView> guard(toast);
  // Through the QPointer a timeout after deletion passes null, which toastTimerDidFinish ignores.
  connect(timer, &QTimer::timeout, this, [this, guard] { toastTimerDidFinish(guard); });
  toast->timer = timer;

  auto* fadeIn = new QPropertyAnimation(toast, "alpha", toast);
  fadeIn->setDuration(milliseconds(manager.style.fadeDuration));
  fadeIn->setStartValue(0.0);
  fadeIn->setEndValue(1.0);
  fadeIn->setEasingCurve(cubic(QPointF(0, 0), QPointF(0.58, 1)));
  connect(
      fadeIn, &QAbstractAnimation::finished, this,
      [guard] {
        // Queued and checked again when it runs: a toast deleted or already hiding by then gets no
        // timer.
        if (guard && !guard->hiding && guard->timer) guard->timer->start();
      },
      Qt::QueuedConnection);
  // Kept so hideToast can stop this fade-in when a tap arrives during it.
  toast->fading = fadeIn;
  fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

  // Screen readers get an alert using the accessible name and description set in
  // toastViewForMessage.
  QAccessibleEvent announcement(toast, QAccessible::Alert);
  QAccessible::updateAccessibility(&announcement);
  emit toastAnnounced(toast);
}

void ToastPresenter::toastTimerDidFinish(ToastView* toast) {
  // Only a toast still shown by this presenter hides; a late timeout for one already removed does
  // nothing.
  if (toast && std::find(active_.begin(), active_.end(), toast) != active_.end())
    hideToast(toast, false);
}

void ToastPresenter::handleToastTapped(ToastView* toast) {
  if (toast) hideToast(toast, true);
}

void ToastPresenter::hideToast(ToastView* toast, bool fromTap) {
  // A toast already fading out keeps its first ending; one not shown here
  // (waiting, or another host's) has nothing to hide.
  if (!toast || toast->hiding) return;
  if (std::find(active_.begin(), active_.end(), toast) == active_.end()) return;
  toast->hiding = true;
  // Recorded on the view so toastDestroyed can still report a tap if the toast is deleted mid
  // fade-out.
  toast->hidingFromTap = fromTap;
  if (toast->timer) toast->timer->stop();
  if (toast->fading) toast->fading->stop();

  auto* fadeOut = new QPropertyAnimation(toast, "alpha", toast);
  fadeOut->setDuration(milliseconds(ToastManager::shared().style.fadeDuration));
  // Starting from the current alpha, a hide during the fade-in goes down from where it reached,
  // say 0.4, to 0.
  fadeOut->setStartValue(toast->alpha());
  fadeOut->setEndValue(0.0);
  fadeOut->setEasingCurve(cubic(QPointF(0.42, 0), QPointF(1, 1)));
  QPointer<ToastView> guard(toast);
  connect(
      fadeOut, &QAbstractAnimation::finished, this,
      [this, guard, fromTap] {
        if (guard) finishHide(guard, fromTap);
      },
      Qt::QueuedConnection);
  toast->fading = fadeOut;
  fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastPresenter::finishHide(ToastView* toast, bool fromTap) {
  // Leaving active_ before the completion runs lets a toast made inside the completion show at
  // once instead of waiting behind this one.
  toast->hide();
  std::erase_if(active_,
                [toast](const QPointer<ToastView>& t) { return t.isNull() || t == toast; });
  // Taken out before deletion; the toast is by then in neither active_ nor queue_, so
  // toastDestroyed treats it as ended and nothing is reported twice.
  auto completion = std::move(toast->completion.completion);
  toast->deleteLater();
  QPointer<ToastPresenter> self(this);
  if (completion) completion(fromTap);
  if (!self) return;  // the completion closed the host

  // A toast ending by time or tap gives its turn to the next waiting one.
  showNext();
}

// The next waiting toast shows now, whatever else is still shown.
void ToastPresenter::showNext() {
  // Needs the duration and point that showToast stored when it queued the toast.
  if (queue_.empty() || !queue_.front()->duration || !queue_.front()->point) return;
  std::unique_ptr<ToastView> next = std::move(queue_.front());
  queue_.pop_front();
  const double duration = *next->duration;
  const QPointF point = *next->point;
  ToastView* view = next.release();
  // Ownership passes from queue_ to the host as Qt parent, as for a toast shown at once.
  view->setParent(host());
  present(view, duration, point);
}

void ToastPresenter::toastDestroyed(ToastView* toast) {
  const auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                    [toast](const auto& t) { return t.get() == toast; });
  const bool shown = std::find(active_.begin(), active_.end(), toast) != active_.end();
  if (waiting != queue_.end()) {
    (void)waiting->release();  // whoever deleted it owned it
    queue_.erase(waiting);
  } else if (shown) {
    std::erase_if(active_,
                  [toast](const QPointer<ToastView>& t) { return t.isNull() || t == toast; });
  } else {
    return;  // already ended
  }
  // Reported on the event loop: the deleting code may be the host's own.
  auto completion = std::move(toast->completion.completion);
  // A toast deleted mid fade-out reports how that fade began; otherwise false, as for a timeout.
  const bool fromTap = toast->hiding && toast->hidingFromTap;
  // The lambda holds copies only, since the toast is already being destroyed.
  QTimer::singleShot(0, this, [this, completion = std::move(completion), fromTap, shown] {
    QPointer<ToastPresenter> self(this);
    if (completion) completion(fromTap);
    // Only a shown toast frees room for the next; removing a waiting one leaves the queue as it
    // is.
    if (self && shown) showNext();
  });
}

bool ToastPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host()) {
    // Toasts keep their size; the room around them grows and shrinks evenly.
    if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      const QSizeF from = resize->oldSize(), to = resize->size();
      for (const auto& toast : active_) {
        // A negative old size gives nothing to scale from, so those toasts stay put.
        if (!toast || from.width() < 0 || from.height() < 0) continue;
        QRectF frame = toast->frame();
        // Each edge scales with the free room: a 100-wide toast at x 150 in a 400-wide host moves
        // to 150 × 400 / 300 = 200 when the host grows to 500; the inequality check avoids
        // dividing by zero.
        if (from.width() != frame.width())
          frame.moveLeft(frame.left() * (to.width() - frame.width()) /
                         (from.width() - frame.width()));
        if (from.height() != frame.height())
          frame.moveTop(frame.top() * (to.height() - frame.height()) /
                        (from.height() - frame.height()));
        toast->setFrame(frame);
      }
    }
    // Host events are never consumed here.
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
      // Consumed, so the toast itself does not also handle the press.
      if (auto* toast = qobject_cast<ToastView*>(watched)) {
        event->accept();
        handleToastTapped(toast);
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace veltrio
