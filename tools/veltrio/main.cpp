// veltrio: reads identity documents from photos and answers in JSON.
//   veltrio COMMAND [ARGUMENTS]    veltrio --help    veltrio --version
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "Subcommand.h"
#include "engine/Version.h"

namespace {

using veltrio::cli::kFailure;
using veltrio::cli::kSuccess;

void help() {
  std::cout << "usage: veltrio COMMAND [ARGUMENTS]\n\n"
               "Reads identity documents from photos: recognises the text, classifies the\n"
               "document, extracts its fields and answers in JSON.\n\ncommands:\n";
  for (const veltrio::cli::Subcommand& command : veltrio::cli::subcommands()) {
    std::string call = std::string(command.name) + ' ' + command.usage;
    call.resize(std::max<size_t>(call.size() + 2, 22), ' ');
    std::cout << "  " << call << command.summary << '\n';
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

// Qt's own notes (no runtime folder, font fallbacks) are not for the user of
// a command line; its errors still show.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string line = message.section('\n', 0, 0).toStdString();
  if (startingWindows && type == QtFatalMsg) {
    std::cerr << "veltrio: mask --gui: the display cannot be used ("
              << (platformNote.empty() ? "no window platform started" : platformNote) << ")"
              << std::endl;
    std::_Exit(kFailure);
  }
  if (startingWindows && type == QtWarningMsg) platformNote = line;
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "veltrio: " << line << std::endl;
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
// Output is flushed here, so the reason is the failed write's own.
int finish(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? 0 : errno;
  if (flushed && std::cout.good() && !std::ferror(stdout)) return status;
  std::cerr << "veltrio: cannot write to standard output";
  if (error) std::cerr << " (" << ::strerrordesc_np(error) << ")";
  std::cerr << std::endl;
  return status == kSuccess ? kFailure : status;
}

// True when a stream socket at `address` takes a connection within a few
// seconds.
bool connects(const sockaddr* address, socklen_t length) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = ::connect(fd, address, length) == 0;
  if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    connected = ::poll(&wait, 1, 3000) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  ::close(fd);
  return connected;
}

bool connectsLocal(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                  path.size() + (abstract ? 0 : 1));
  return connects(reinterpret_cast<const sockaddr*>(&address), length);
}

// An X server answers at DISPLAY ([host]:number[.screen]): its local socket,
// or TCP port 6000 + number on the host.
bool xDisplayAnswers() {
  const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 5) {
    return false;
  }
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return connectsLocal(socket, true) || connectsLocal(socket, false);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::stoi(number));
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool answers = false;
  for (addrinfo* a = found; a && !answers; a = a->ai_next)
    answers = connects(a->ai_addr, a->ai_addrlen);
  ::freeaddrinfo(found);
  return answers;
}

// A Wayland compositor answers at WAYLAND_DISPLAY (a path, or a name in
// XDG_RUNTIME_DIR).
bool waylandAnswers() {
  std::string socket = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (socket.empty()) return false;
  if (socket.front() != '/') {
    const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (runtime.empty()) return false;
    socket = runtime + '/' + socket;
  }
  return connectsLocal(socket, false);
}

// Why `mask --gui` cannot show its window, or nothing when it can. Picks the
// platform that answers when the user named none.
std::optional<std::string> displayProblem() {
  const QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (named.isEmpty()) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY") && xDisplayAnswers();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && waylandAnswers();
    if (!x && !wayland) {
      std::string set;
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (qEnvironmentVariableIsEmpty(name)) continue;
        set += (set.empty() ? "" : ", ") + std::string(name) + '=' +
               qEnvironmentVariable(name).toStdString();
      }
      return "the display does not answer (" + set + ")";
    }
    if (x != wayland) qputenv("QT_QPA_PLATFORM", x ? "xcb" : "wayland");
    return std::nullopt;
  }
  // A list of platforms ("wayland;xcb"), each maybe with options.
  for (const QString& entry : named.split(';', Qt::SkipEmptyParts)) {
    const QString platform = entry.section(':', 0, 0);
    if (platform.startsWith("xcb")) {
      if (xDisplayAnswers()) return std::nullopt;
    } else if (platform.startsWith("wayland")) {
      if (waylandAnswers()) return std::nullopt;
    } else if (platform != "offscreen" && platform != "minimal" && platform != "minimalegl") {
      return std::nullopt;  // a platform of its own (framebuffer, VNC): trusted
    }
  }
  return "no usable display for QT_QPA_PLATFORM=" + named.toStdString();
}

// `mask --gui` is the only command that shows a window.
bool showsWindows(const veltrio::cli::Subcommand& command, const QByteArrayList& arguments) {
  if (std::strcmp(command.name, "mask") != 0) return false;
  for (const QByteArray& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--gui") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltrio::cli;
  holdStandardDescriptors();
  if (argc < 2) {
    std::cerr << "usage: veltrio COMMAND [ARGUMENTS] (veltrio --help lists the commands)\n";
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
    std::cerr << "veltrio: unknown command '" << argv[1] << "' (veltrio --help lists them)\n";
    return kUsage;
  }
  QByteArrayList arguments;
  for (int i = 2; i < argc; ++i) arguments << QByteArray(argv[i]);

  // Only a window needs a display; everything else runs on the offscreen
  // platform, whatever DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM say.
  const bool windows = showsWindows(*command, arguments);
  if (windows) {
    if (std::optional<std::string> problem = displayProblem()) {
      std::cerr << "veltrio: mask --gui: " << *problem << std::endl;
      return kFailure;
    }
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qInstallMessageHandler(quietQt);
  int qtArgc = 1;
  startingWindows = windows;
  QApplication app(qtArgc, argv);
  startingWindows = false;
  QApplication::setApplicationName("veltrio");
  return finish(command->run(arguments));
}
