/*
 * Schedules a toast on a controller through the application's event loop, reading the vertical
 * position now and the shared manager's duration and style only when the queued call runs.
 */
#include "VeltrioSDK/Toast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "VeltrioSDK/ToastPresenter.h"

namespace veltrio {

void show_toast(QWidget* controller, const QString& message, std::function<void(bool)> completion) {
  auto* app = QCoreApplication::instance();
  if (!controller || !app) return;
  const double y = controller->height() - 200.0;
  QPointer<QWidget> view(controller);
  QMetaObject::invokeMethod(
      app,
      [view, message, y, completion = std::move(completion)] {
        // The QPointer is null if the controller was destroyed while the call waited.
        if (!view) return;
        const ToastManager& manager = ToastManager::shared();
        makeToast(view, message, manager.duration, QPointF(view->width() * 0.5, y), std::nullopt,
                  std::nullopt, manager.style, completion);
      },
      Qt::QueuedConnection);
}

}  // namespace veltrio
