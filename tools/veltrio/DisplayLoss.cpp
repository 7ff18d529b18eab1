#include "DisplayLoss.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>

#include "platform/LocalFile.h"

namespace veltrio::cli {

namespace {

enum State { idle, watching, telling };

// One watch's line; claimed by the first loss while watching, so it is
// never run twice nor after its watch is gone.
std::atomic<int> state{idle};
const std::function<std::string()>* watchedLine = nullptr;
QtMessageHandler outer = nullptr;

// Qt's warning that the connection to the display broke.
bool isDisplayLoss(const QString& message) {
  for (const char* start : {"The X11 connection broke", "The Wayland connection broke",
                            "The Wayland connection experienced"}) {
    if (message.startsWith(QLatin1String(start))) return true;
  }
  return false;
}

[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (isDisplayLoss(message)) {
    int expected = watching;
    if (state.compare_exchange_strong(expected, telling)) {
      const std::string line = (*watchedLine)() + "\n";
      writeWhole(STDERR_FILENO, line.data(), line.size());
      ::_exit(1);
    }
    if (expected == telling) waitForTheEnd();
  }
  if (outer) outer(type, context, message);
}

}  // namespace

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
