// veltrio: reads identity documents from photos and answers in JSON.
//   veltrio COMMAND [ARGUMENTS]    veltrio --help    veltrio --version
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "Display.h"
#include "StderrFilter.h"
#include "Subcommand.h"
#include "engine/Version.h"

namespace {

using veltrio::cli::kFailure;
using veltrio::cli::kSuccess;

void help() {
  std::cout << "usage: veltrio COMMAND [ARGUMENTS]\n\n"
               "Reads identity documents from photos: recognises the text, classifies the\n"
               "document, extracts its fields and answers in JSON.\n\ncommands:\n";
  // A call wider than its column puts the summary on the next line; a
  // summary wraps within 80 columns.
  constexpr size_t kColumn = 24, kWidth = 80;
  for (const veltrio::cli::Subcommand& command : veltrio::cli::subcommands()) {
    std::string row =
        "  " + std::string(command.name) + (*command.usage ? " " : "") + command.usage;
    if (row.size() + 2 > kColumn) row += '\n';
    for (std::string_view rest = command.summary; !rest.empty();) {
      const size_t lineStart = row.rfind('\n') + 1;  // npos + 1 is 0
      row.resize(std::max(row.size(), lineStart + kColumn), ' ');
      size_t take = rest.size();
      if (kColumn + take > kWidth) {
        size_t space = rest.rfind(' ', kWidth - kColumn);
        if (space == std::string_view::npos || space == 0) space = rest.find(' ');
        if (space != std::string_view::npos) take = space;
      }
      row += rest.substr(0, take);
      rest.remove_prefix(std::min(rest.size(), take + 1));
      if (!rest.empty()) row += '\n';
    }
    std::cout << row << '\n';
  }
  std::cout << "\noptions:\n"
               "  -h, --help            this help\n"
               "  --version             the engine's version\n"
               "  --                    ends a command's options: a file named -x.jpg\n\n"
               "exit status: 0 done (verify: verified), 1 failed (verify: not verified),\n"
               "2 bad usage\n";
}

int version() {
  std::unique_ptr<veltrio::engine::Common> common = veltrio::engine::Config().common();
  std::cout << "veltrio " << common->SDK_VERSION() << " (" << common->SDK_UPDATED_ON() << ")\n";
  return kSuccess;
}

// Set while the windowed application starts: a platform that fails then ends
// the command with one line, the platform's last note, instead of an abort.
bool startingWindows = false;
std::string platformNote;

// Qt's own messages (no runtime folder, font fallbacks, a decoder's
// complaint) are not for the user of a command line: the command says in its
// own line what failed. Only a fatal error, which ends the run, shows.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string line = message.section('\n', 0, 0).toStdString();
  if (startingWindows && type == QtFatalMsg) {
    std::cerr << "veltrio: mask --gui: the display cannot be used ("
              << (platformNote.empty() ? "no window platform started" : platformNote) << ")"
              << std::endl;
    std::_Exit(kFailure);
  }
  if (startingWindows && type == QtWarningMsg) platformNote = line;
  if (type == QtFatalMsg) std::cerr << "veltrio: " << line << std::endl;
}

// Standard descriptors that are closed stay taken (read-only /dev/null), so
// that no file opened later becomes standard output and writes there fail.
void holdStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY);
      if (held != fd && held >= 0) ::close(held);
    }
  }
}

// Ends the command: the answer has to reach standard output, else exit 1.
// Output is flushed here, so the reason is the failed write's own; one the
// command has told already is not told again.
int finish(int status) {
  const std::optional<std::string> failure = veltrio::cli::outputFailure();
  if (!failure) return status;
  std::cerr << "veltrio: cannot write to standard output";
  if (!failure->empty()) std::cerr << " (" << *failure << ")";
  std::cerr << std::endl;
  return status == kSuccess ? kFailure : status;
}

// `mask --gui` is the only command that shows a window; with --poly or
// --help it shows none (the command refuses the one and prints the other).
bool showsWindows(const veltrio::cli::Subcommand& command, const QByteArrayList& arguments) {
  if (std::strcmp(command.name, "mask") != 0) return false;
  bool gui = false;
  for (const QByteArray& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--poly" || argument == "--help" || argument == "-h") return false;
    if (argument == "--gui") gui = true;
  }
  return gui;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltrio::cli;
  holdStandardDescriptors();
  // A reader that went away is a write error like a full disk, told in the
  // command's line, not a silent end by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    std::cerr << "veltrio: a command is needed; usage: veltrio COMMAND [ARGUMENTS] (veltrio "
                 "--help lists the commands)\n";
    return kUsage;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    help();
    return finish(kSuccess);
  }
  if (!std::strcmp(argv[1], "--version")) return finish(version());

  const Subcommand* command = nullptr;
  for (const Subcommand& c : subcommands()) {
    if (!std::strcmp(argv[1], c.name)) command = &c;
  }
  if (!command) {
    std::cerr << "veltrio: unknown command " << shown(QByteArray(argv[1]))
              << " (veltrio --help lists them)\n";
    return kUsage;
  }
  QByteArrayList arguments;
  for (int i = 2; i < argc; ++i) arguments << QByteArray(argv[i]);

  // Only a window needs a display; everything else runs on the offscreen
  // platform, whatever DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM say.
  const bool windows = showsWindows(*command, arguments);
  if (windows) {
    if (std::optional<std::string> problem = windowDisplayProblem()) {
      std::cerr << "veltrio: mask --gui: " << *problem << std::endl;
      return kFailure;
    }
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qInstallMessageHandler(quietQt);
  filterLibraryLines();
  int qtArgc = 1;
  startingWindows = windows;
  QApplication app(qtArgc, argv);
  startingWindows = false;
  QApplication::setApplicationName("veltrio");
  return finish(command->run(arguments));
}
