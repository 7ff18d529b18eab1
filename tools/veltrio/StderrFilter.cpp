#include "StderrFilter.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/LocalFile.h"

namespace veltrio::cli {
namespace {

constexpr std::string_view kLibraryLines[] = {
    "libpng error: ", "libpng warning: ", "Fontconfig error: ", "Fontconfig warning: "};

struct StderrFilter {
  std::string line;      // the start of a line that may still be a library's
  bool passing = false;  // the rest of the current line goes out as it comes
};

// Never destroyed: a library may still write while the process ends.
StderrFilter& filter = *new StderrFilter;

bool isLibraryLine(std::string_view text) {
  for (std::string_view start : kLibraryLines)
    if (text.starts_with(start)) return true;
  return false;
}

bool mayBeLibraryLine(std::string_view text) {
  for (std::string_view start : kLibraryLines)
    if (start.starts_with(text) || text.starts_with(start)) return true;
  return false;
}

// What is held back goes out as it is: the line ends without showing more.
void releaseHeld() {
  const int saved = errno;
  // writeWhole only calls write(2): safe in the abort handler too.
  writeWhole(STDERR_FILENO, filter.line.data(), filter.line.size());
  filter.line.clear();
  errno = saved;
}

ssize_t writeFiltered(void*, const char* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (filter.passing) {
      out += c;
      filter.passing = c != '\n';
      continue;
    }
    filter.line += c;
    if (c == '\n') {
      if (!isLibraryLine(filter.line)) out += filter.line;
      filter.line.clear();
    } else if (!mayBeLibraryLine(filter.line)) {
      out += filter.line;
      filter.line.clear();
      filter.passing = true;
    }
  }
  writeWhole(STDERR_FILENO, out.data(), out.size());
  return ssize_t(size);
}

int closeFiltered(void*) {
  releaseHeld();
  return 0;
}

void releaseOnAbort(int signal) {
  releaseHeld();
  std::raise(signal);  // the default action, restored by SA_RESETHAND
}

}  // namespace

void filterLibraryLines() {
  FILE* filtered = ::fopencookie(nullptr, "w", {nullptr, writeFiltered, nullptr, closeFiltered});
  if (!filtered) return;
  std::setvbuf(filtered, nullptr, _IONBF, 0);
  std::fflush(stderr);
  stderr = filtered;
  std::atexit(releaseHeld);
  // An abort (std::terminate, a failed assertion) writes it out too, unless
  // someone else already handles the signal.
  struct sigaction current {};
  if (::sigaction(SIGABRT, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction onAbort {};
    onAbort.sa_handler = releaseOnAbort;
    onAbort.sa_flags = SA_RESETHAND;
    sigemptyset(&onAbort.sa_mask);
    ::sigaction(SIGABRT, &onAbort, nullptr);
  }
}

}  // namespace veltrio::cli
