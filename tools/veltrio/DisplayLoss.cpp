#include "DisplayLoss.h"

#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <cerrno>

namespace veltrio::cli {

namespace {

enum State { idle, watching, telling };

// One watch's line; claimed by the first loss while watching, so it is
// never run twice nor after its watch is gone.
std::atomic<int> state{idle};
const std::function<std::string()>* watchedLine = nullptr;
QtMessageHandler outer = nullptr;

[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
}

void writeAll(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (isDisplayLoss(message)) {
    int expected = watching;
    if (state.compare_exchange_strong(expected, telling)) {
      writeAll((*watchedLine)() + "\n");
      ::_exit(1);
    }
    if (expected == telling) waitForTheEnd();
  }
  if (outer) outer(type, context, message);
}

}  // namespace

bool isDisplayLoss(const QString& message) {
  for (const char* start : {"The X11 connection broke", "The Wayland connection broke",
                            "The Wayland connection experienced"}) {
    if (message.startsWith(QLatin1String(start))) return true;
  }
  return false;
}

DisplayLossWatch::DisplayLossWatch(std::function<std::string()> line) : line_(std::move(line)) {
  watchedLine = &line_;
  outer = qInstallMessageHandler(handle);
  state.store(watching);
}

DisplayLossWatch::~DisplayLossWatch() {
  int expected = watching;
  if (!state.compare_exchange_strong(expected, idle) && expected == telling) waitForTheEnd();
  qInstallMessageHandler(outer);
  watchedLine = nullptr;
}

}  // namespace veltrio::cli
