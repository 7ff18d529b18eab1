// Qt ends the run itself when the connection to the display breaks: under X
// with exit after its warning (Xlib's own fatal-error lines may follow),
// under Wayland with _exit from whichever of its threads noticed. While a
// watch lives, the first such warning, from any thread, becomes the
// command's one line and ends the run there.
#pragma once

#include <functional>
#include <string>

namespace veltrio::cli {

// One at a time. Other messages go on to the handler installed before.
class DisplayLossWatch {
 public:
  // From now on the first loss warning writes `line()` and a newline on
  // standard error in one write and ends the process, exit status 1; a thread
  // that notices the loss meanwhile waits for that end. `line` runs at most
  // once, on the thread that noticed first.
  explicit DisplayLossWatch(std::function<std::string()> line);
  // Puts the earlier handler back; a loss being told ends the process first.
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

 private:
  std::function<std::string()> line_;
};

}  // namespace veltrio::cli
