// Toast messages: a short text shown near the bottom of a screen for a
// moment, faded in and out over it. Duration and look come from
// ToastManager::shared().
#pragma once

#include <QString>
#include <functional>

#include "VeltrioSDK/ToastStyle.h"

class QWidget;

namespace veltrio {

// Shows `message` centred horizontally, 200 pixels above the bottom of
// `controller`. The position's height is read now; the toast is made on the
// main thread's event loop later. `completion` gets true when a press
// dismissed the toast, false when its time ran out. A null controller, or
// one gone before the toast is made, shows nothing.
void show_toast(QWidget* controller, const QString& message,
                std::function<void(bool)> completion = {});

}  // namespace veltrio
