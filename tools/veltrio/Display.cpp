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
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veltrio::cli {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Whether `fd` is ready for `events` (or has failed) before `deadline`.
bool readyBy(int fd, short events, Clock::time_point deadline) {
  pollfd wait{fd, events, 0};
  while (true) {
    const int ready = ::poll(&wait, 1, millisecondsLeft(deadline));
    if (ready >= 0) return ready == 1;
    if (errno != EINTR) return false;
  }
}

// A stream socket connected to `address` by `deadline`, or -1.
int connectBy(const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  bool connected = ::connect(fd, address, length) == 0;
  if (!connected && errno == EINPROGRESS) {
    int error = 0;
    socklen_t size = sizeof error;
    connected = readyBy(fd, POLLOUT, deadline) &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  if (!connected) ::close(fd);
  return connected ? fd : -1;
}

int connectLocalBy(const std::string& path, bool abstract, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                  path.size() + (abstract ? 0 : 1));
  return connectBy(reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

// Whether the server on `fd` answers `request` by `deadline`: the first
// `head` bytes of its reply arrive and `fits` takes them, or it closes the
// connection (a server that turns a client away, as an SSH forward does one
// without its cookie, is there: Qt's own connection then fails at once).
// Closes `fd`.
bool answers(int fd, const std::string& request, size_t head,
             bool (*fits)(const unsigned char* reply), Clock::time_point deadline) {
  bool closed = false, failed = false;
  for (size_t sent = 0; sent < request.size() && !closed && !failed;) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EPIPE || errno == ECONNRESET) {
      closed = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      failed = !readyBy(fd, POLLOUT, deadline);
    } else {
      failed = errno != EINTR;
    }
  }
  unsigned char reply[16] = {};
  size_t got = 0;
  while (got < head && !closed && !failed) {
    if (!readyBy(fd, POLLIN, deadline)) {
      failed = true;
      break;
    }
    const ssize_t n = ::recv(fd, reply + got, head - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno == ECONNRESET) {
      closed = true;
    } else {
      failed = errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }
  ::close(fd);
  if (closed) return true;
  return !failed && got == head && fits(reply);
}

// The connection setup request of the X protocol: byte order 'l' (least
// significant byte first), version 11.0, no authorisation.
const std::string kXSetup{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The head of a setup reply: status failed (0), success (1) or authenticate (2).
bool isXSetupReply(const unsigned char* reply) { return reply[0] <= 2; }

// wl_display (object 1) sync (opcode 0, 12 bytes) making callback object 2,
// in the host's byte order.
std::string waylandSync() {
  const std::uint32_t words[3] = {1, (12u << 16) | 0u, 2};
  return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The head of an event of wl_display (an error, delete_id) or the callback.
bool isWaylandEvent(const unsigned char* reply) {
  std::uint32_t object = 0;
  std::memcpy(&object, reply, sizeof object);
  return object == 1 || object == 2;
}

// The X server DISPLAY names answers.
bool namedXAnswers() {
  return xDisplayAnswers(qEnvironmentVariable("DISPLAY").toStdString(), kDisplayAnswerMs);
}

// A Wayland compositor answers at WAYLAND_DISPLAY (a path, or a name in
// XDG_RUNTIME_DIR).
bool namedWaylandAnswers() {
  std::string socket = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (socket.empty()) return false;
  if (socket.front() != '/') {
    const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (runtime.empty()) return false;
    socket = runtime + '/' + socket;
  }
  return waylandDisplayAnswers(socket, kDisplayAnswerMs);
}

}  // namespace

bool xDisplayAnswers(const std::string& display, int limitMs, const std::string& socketFolder) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 5) {
    return false;
  }
  int fd = -1;
  if (host.empty() || host == "unix") {
    const std::string socket = socketFolder + "/X" + number;
    fd = connectLocalBy(socket, true, deadline);
    if (fd < 0) fd = connectLocalBy(socket, false, deadline);
  } else {
    // The first address that takes the connection, as Qt's X library takes it.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next)
      fd = connectBy(a->ai_addr, a->ai_addrlen, deadline);
    ::freeaddrinfo(found);
  }
  return fd >= 0 && answers(fd, kXSetup, 8, isXSetupReply, deadline);
}

bool waylandDisplayAnswers(const std::string& path, int limitMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  const int fd = connectLocalBy(path, false, deadline);
  return fd >= 0 && answers(fd, waylandSync(), 8, isWaylandEvent, deadline);
}

std::optional<std::string> windowDisplayProblem() {
  const QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (named.isEmpty()) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY") && namedXAnswers();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && namedWaylandAnswers();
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
      if (namedXAnswers()) return std::nullopt;
    } else if (platform.startsWith("wayland")) {
      if (namedWaylandAnswers()) return std::nullopt;
    } else if (platform != "offscreen" && platform != "minimal" && platform != "minimalegl") {
      return std::nullopt;  // a platform of its own (framebuffer, VNC): trusted
    }
  }
  return "no usable display for QT_QPA_PLATFORM=" + named.toStdString();
}

}  // namespace veltrio::cli
