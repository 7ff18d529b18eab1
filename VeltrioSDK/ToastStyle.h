// Appearance and shared settings of toasts. A style is a plain value; the
// three share fields keep every value written to them within 0...1. The
// manager is the one process-wide holder of what show_toast uses.
#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <Qt>

namespace veltrio {

// Where a toast sits; kept for callers, read by nothing here.
enum class ToastPosition : int { top = 0, center = 1, bottom = 2 };

// A number that every write clamps to 0...1 (NaN to 0); reads as the plain
// number.
template <typename T>
class UnitClamped {
 public:
  constexpr UnitClamped() = default;
  // The initial value is kept as given (defaults are set without the clamp).
  static constexpr UnitClamped unclamped(T value) {
    UnitClamped c;
    c.value_ = value;
    return c;
  }
  UnitClamped& operator=(T value) {
    value_ = clamp(value);
    return *this;
  }
  UnitClamped& operator+=(T d) { return *this = value_ + d; }
  UnitClamped& operator-=(T d) { return *this = value_ - d; }
  UnitClamped& operator*=(T d) { return *this = value_ * d; }
  UnitClamped& operator/=(T d) { return *this = value_ / d; }
  constexpr operator T() const { return value_; }
  constexpr T value() const { return value_; }

 private:
  // NaN counts as 0.
  static constexpr T clamp(T v) {
    return v < T(1) ? (v > T(0) ? v : T(0)) : (v >= T(1) ? T(1) : T(0));
  }
  T value_ = T(0);
};

// Everything a toast looks like. Sizes are in device-independent pixels
// (the widget coordinates), durations in seconds.
struct ToastStyle {
  ToastStyle();

  QColor backgroundColor;
  QColor titleColor;
  QColor messageColor;
  UnitClamped<double> maxWidthPercentage = UnitClamped<double>::unclamped(0.8);   // of view width
  UnitClamped<double> maxHeightPercentage = UnitClamped<double>::unclamped(0.8);  // of height
  double horizontalPadding = 10.0;
  double verticalPadding = 10.0;
  double cornerRadius = 10.0;
  QFont titleFont;    // bold system font, 16 pixels
  QFont messageFont;  // system font, 16 pixels
  Qt::Alignment titleAlignment = Qt::AlignLeft;
  Qt::Alignment messageAlignment = Qt::AlignLeft;
  int titleNumberOfLines = 0;  // 0: no line limit
  int messageNumberOfLines = 0;
  bool displayShadow = false;
  QColor shadowColor;
  UnitClamped<float> shadowOpacity = UnitClamped<float>::unclamped(0.8f);
  double shadowRadius = 6.0;
  QSizeF shadowOffset{4.0, 4.0};
  QSizeF imageSize{30.0, 30.0};
  QSizeF activitySize{100.0, 100.0};  // unused
  double fadeDuration = 0.2;          // length of the fade-in and of the fade-out
  QColor activityIndicatorColor;      // unused
  QColor activityBackgroundColor;     // unused
};

// The shared toast settings; changes apply to toasts requested afterwards.
class ToastManager {
 public:
  // The one instance, made on first use.
  static ToastManager& shared();

  ToastManager(const ToastManager&) = delete;
  ToastManager& operator=(const ToastManager&) = delete;

  ToastStyle style;                   // appearance of show_toast's toasts; times every fade
  bool isTapToDismissEnabled = true;  // a press on a toast dismisses it
  bool isQueueEnabled = false;        // a toast asked for while another is shown on its view waits
  double duration = 2.0;              // seconds show_toast keeps its toast after the fade-in
  ToastPosition position = ToastPosition::bottom;  // read by nothing

 private:
  ToastManager() = default;
};

}  // namespace veltrio
