// Whether a window can be shown, checked before Qt starts its window platform
// (which aborts the process on a display that does not answer, and waits
// forever on one that takes a connection but never answers): the X server or
// Wayland compositor the environment names must answer a first request.
#pragma once

#include <optional>
#include <string>

namespace veltrio::cli {

// How long a display has to take a connection and answer its first request.
constexpr int kDisplayAnswerMs = 5000;

// Why no window can be shown, as one line, or nothing when one can: no
// DISPLAY or WAYLAND_DISPLAY, none that answers within kDisplayAnswerMs, or
// QT_QPA_PLATFORM naming a platform without windows (offscreen, minimal).
// With no platform named and only one display answering, names that one in
// QT_QPA_PLATFORM.
std::optional<std::string> windowDisplayProblem();

// Whether the X server at `display` ([host]:number[.screen]) answers the
// connection setup request (with any status: success, failed, authenticate)
// or closes the connection on it, within `limitMs`. Local servers are
// looked for at `socketFolder`/Xnumber, first under that name in the
// abstract namespace; others at TCP port 6000 + number on the host.
bool xDisplayAnswers(const std::string& display, int limitMs,
                     const std::string& socketFolder = "/tmp/.X11-unix");

// Whether the Wayland compositor at the socket `path` answers a sync
// request, or closes the connection on it, within `limitMs`.
bool waylandDisplayAnswers(const std::string& path, int limitMs);

}  // namespace veltrio::cli
