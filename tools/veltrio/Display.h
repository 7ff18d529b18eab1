// Whether a window can be shown, checked before Qt starts its window platform
// (which aborts the process on a display that does not answer): the X
// server or Wayland compositor the environment names must take a connection.
#pragma once

#include <optional>
#include <string>

namespace veltrio::cli {

// Why no window can be shown, as one line, or nothing when one can: no
// DISPLAY or WAYLAND_DISPLAY, none that answers, or QT_QPA_PLATFORM naming a
// platform without windows (offscreen, minimal). With no platform named and
// only one display answering, names that one in QT_QPA_PLATFORM.
std::optional<std::string> windowDisplayProblem();

}  // namespace veltrio::cli
