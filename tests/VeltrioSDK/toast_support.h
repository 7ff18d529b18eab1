// Shared pieces of the toast tests: a fixture that restores the shared
// settings, short durations, and bounded event-loop pumping.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <optional>
#include <vector>

#include "VeltrioSDK/ToastPresenter.h"

namespace toast_test {

// Pumps the event loop until `done` holds; false after ten seconds (a
// bound for loaded sanitizer runs, not a wait).
template <typename Done>
bool pumpUntil(Done done) {
  return QTest::qWaitFor(done, 10000);
}

// Records every completion a toast reports.
struct Completions {
  std::vector<bool> flags;
  std::function<void(bool)> recorder() {
    return [this](bool fromTap) { flags.push_back(fromTap); };
  }
};

class ToastTest : public testing::Test {
 protected:
  void SetUp() override {
    reset();
    host.resize(400, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void TearDown() override { reset(); }

  static void reset() {
    auto& manager = veltrio::ToastManager::shared();
    manager.style = veltrio::ToastStyle();
    manager.isTapToDismissEnabled = true;
    manager.isQueueEnabled = false;
    manager.duration = 2.0;
    manager.position = veltrio::ToastPosition::bottom;
  }

  // Fades of `fade` seconds and toasts of `duration` seconds.
  static void useDurations(double fade, double duration) {
    veltrio::ToastManager::shared().style.fadeDuration = fade;
    veltrio::ToastManager::shared().duration = duration;
  }

  std::vector<QPointer<veltrio::ToastView>> active() const {
    const auto* presenter = veltrio::ToastPresenter::find(&host);
    return presenter ? presenter->activeToasts() : std::vector<QPointer<veltrio::ToastView>>{};
  }

  std::vector<veltrio::ToastView*> queued() const {
    const auto* presenter = veltrio::ToastPresenter::find(&host);
    return presenter ? presenter->queue() : std::vector<veltrio::ToastView*>{};
  }

  // Shows a message toast on the host at its usual place, straight away.
  void toast(const QString& message, double duration, std::function<void(bool)> completion = {}) {
    veltrio::makeToast(&host, message, duration, QPointF(200, 600), std::nullopt, std::nullopt,
                       veltrio::ToastManager::shared().style, std::move(completion));
  }

  QWidget host;
};

}  // namespace toast_test
