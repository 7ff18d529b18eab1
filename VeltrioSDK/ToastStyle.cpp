#include "VeltrioSDK/ToastStyle.h"

namespace veltrio {

namespace {

// Pixel-sized so that a toast looks the same at any screen density.
QFont systemFont(bool bold) {
  QFont font;
  font.setPixelSize(16);
  font.setBold(bold);
  return font;
}

}  // namespace

ToastStyle::ToastStyle()
    : backgroundColor(0, 0, 0, 204),
      titleColor(Qt::white),
      messageColor(Qt::white),
      titleFont(systemFont(true)),
      messageFont(systemFont(false)),
      shadowColor(Qt::black),
      activityIndicatorColor(Qt::white),
      activityBackgroundColor(0, 0, 0, 204) {}

ToastManager& ToastManager::shared() {
  static ToastManager manager;
  return manager;
}

}  // namespace veltrio
