#include "Display.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace veltrio::cli {
namespace {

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

}  // namespace

std::optional<std::string> windowDisplayProblem() {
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

}  // namespace veltrio::cli
