#include "Display.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace veltrio::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Once one display answered, how long another still asked has to answer too
// before the one that did is named: displays that work answer within a few
// milliseconds, so the choice between two that work stays Qt's own.
constexpr int kSecondAnswerMs = 250;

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

enum class Exchange { done, closed, failed };

// Sends all of `data` on `fd` by `deadline`.
Exchange sendBy(int fd, const std::string& data, Clock::time_point deadline) {
  for (size_t sent = 0; sent < data.size();) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EPIPE || errno == ECONNRESET) {
      return Exchange::closed;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!readyBy(fd, POLLOUT, deadline)) return Exchange::failed;
    } else if (errno != EINTR) {
      return Exchange::failed;
    }
  }
  return Exchange::done;
}

// Reads from `fd` until `out` holds `size` bytes, by `deadline`; what came
// before a close or a failure stays in `out`.
Exchange receiveBy(int fd, size_t size, std::string& out, Clock::time_point deadline) {
  char buffer[512];
  while (out.size() < size) {
    if (!readyBy(fd, POLLIN, deadline)) return Exchange::failed;
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno == ECONNRESET) {
      return Exchange::closed;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Exchange::failed;
    }
  }
  return Exchange::done;
}

// Runs `work` in a thread of its own, left to end by itself; at once when no
// thread can be made.
void runBeside(std::function<void()> work) {
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
}

// A name lookup that the one waiting for it can give up on.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  addrinfo* found = nullptr;
};

using Addresses = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// The stream addresses `lookup` finds for `host` and `port` by `deadline`;
// none when it fails or takes longer (getaddrinfo has no limit of its own:
// it runs in a thread that is left behind).
Addresses addressesBy(NameLookup lookup, const std::string& host, const std::string& port,
                      int family, Clock::time_point deadline) {
  auto state = std::make_shared<Lookup>();
  runBeside([state, lookup, host, port, family] {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // IPv6 asked for: an IPv4 address, as an IPv6 one, where a host has only that.
    if (family == AF_INET6) hints.ai_flags = AI_V4MAPPED;
    addrinfo* found = nullptr;
    if (lookup(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
    const std::lock_guard lock(state->mutex);
    if (state->abandoned && found) {
      ::freeaddrinfo(found);
    } else {
      state->found = found;
    }
    state->finished = true;
    state->done.notify_all();
  });
  std::unique_lock lock(state->mutex);
  state->done.wait_until(lock, deadline, [&] { return state->finished; });
  state->abandoned = !state->finished;
  return Addresses(std::exchange(state->found, nullptr), ::freeaddrinfo);
}

// `text` with control characters written as \xNN, on one line.
std::string escaped(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// --- X -----------------------------------------------------------------------

// A DISPLAY taken apart: the protocol ("" for any), the host ("" for this
// machine) and the display number as the X library writes it.
struct XDisplay {
  std::string protocol, host, number;
};

bool allDigits(const std::string& text) {
  return text.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<XDisplay> parsedDisplay(std::string display) {
  XDisplay x;
  const size_t slash = display.find('/');
  if (slash != std::string::npos && slash < display.rfind(':')) {
    x.protocol = display.substr(0, slash);
    display.erase(0, slash + 1);
  }
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  x.host = display.substr(0, colon);
  if (!x.host.empty() && x.host.back() == ':') return std::nullopt;  // DECnet's "host::0"
  if (x.host.size() > 2 && x.host.front() == '[' && x.host.back() == ']')
    x.host = x.host.substr(1, x.host.size() - 2);
  const std::string tail = display.substr(colon + 1);
  const size_t dot = tail.find('.');
  const std::string number = tail.substr(0, dot);
  if (number.empty() || number.size() > 5 || !allDigits(number)) return std::nullopt;
  if (dot != std::string::npos && !allDigits(tail.substr(dot + 1))) return std::nullopt;
  x.number = std::to_string(std::stoi(number));
  for (const char* known : {"", "unix", "tcp", "inet", "inet6"})
    if (x.protocol == known) return x;
  return std::nullopt;
}

// A connection to the X server `x` by `deadline`, reached as the X library
// reaches it, or -1.
int connectX(const XDisplay& x, const std::string& socketFolder, NameLookup lookup,
             Clock::time_point deadline) {
  const bool local =
      x.protocol == "unix" || (x.protocol.empty() && (x.host.empty() || x.host == "unix"));
  if (local) {
    const std::string socket = socketFolder + "/X" + x.number;
    int fd = connectLocalBy(socket, true, deadline);
    if (fd < 0) fd = connectLocalBy(socket, false, deadline);
    // Only a bare ":number" goes on to TCP on this machine.
    if (fd >= 0 || !x.protocol.empty() || !x.host.empty()) return fd;
  }
  const int port = 6000 + std::stoi(x.number);
  if (port > 65535) return -1;
  const int family = x.protocol == "inet" ? AF_INET : x.protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
  const Addresses found = addressesBy(lookup, x.host.empty() ? "localhost" : x.host,
                                      std::to_string(port), family, deadline);
  int fd = -1;
  // The first address that takes the connection, as the X library takes it.
  for (const addrinfo* a = found.get(); a && fd < 0; a = a->ai_next)
    fd = connectBy(a->ai_addr, a->ai_addrlen, deadline);
  return fd;
}

// Address families of the authority file.
constexpr std::uint16_t kFamilyInternet = 0, kFamilyInternet6 = 6, kFamilyLocal = 256,
                        kFamilyWild = 65535;

// The server's address as the X library looks it up in the authority file:
// this machine's name for a local socket or the loopback, else the peer's
// address.
std::pair<std::uint16_t, std::string> authorityAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    if (peer.ss_family == AF_INET) {
      const in_addr& a = reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr;
      if (a.s_addr != htonl(INADDR_LOOPBACK))
        return {kFamilyInternet, std::string(reinterpret_cast<const char*>(&a), 4)};
    } else if (peer.ss_family == AF_INET6) {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
      const char* bytes = reinterpret_cast<const char*>(&a);
      if (IN6_IS_ADDR_V4MAPPED(&a)) {
        if (std::memcmp(bytes + 12, "\x7f\0\0\x01", 4) != 0)
          return {kFamilyInternet, std::string(bytes + 12, 4)};
      } else if (!IN6_IS_ADDR_LOOPBACK(&a)) {
        return {kFamilyInternet6, std::string(bytes, 16)};
      }
    }
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return {kFamilyLocal, host};
}

struct Cookie {
  std::string name, data;
};

// The cookie the X library takes from the authority file at `path` for the
// server at `family`/`address`, display `number`: the first entry for that
// server (or any) and display (or any) of a kind it sends, an
// XDM-AUTHORIZATION-1 one before a MIT-MAGIC-COOKIE-1 one.
std::optional<Cookie> cookieFor(const std::string& path, std::uint16_t family,
                                const std::string& address, const std::string& number) {
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() < (1u << 20) && in.read(buffer, sizeof buffer).gcount() > 0)
    text.append(buffer, static_cast<size_t>(in.gcount()));
  size_t at = 0;
  const auto number16 = [&](std::uint16_t& value) {
    if (at + 2 > text.size()) return false;
    value = static_cast<std::uint16_t>((static_cast<unsigned char>(text[at]) << 8) |
                                       static_cast<unsigned char>(text[at + 1]));
    at += 2;
    return true;
  };
  const auto field = [&](std::string& value) {
    std::uint16_t length = 0;
    if (!number16(length) || at + length > text.size()) return false;
    value = text.substr(at, length);
    at += length;
    return true;
  };
  std::optional<Cookie> best;
  while (at < text.size()) {
    std::uint16_t entryFamily = 0;
    std::string entryAddress, entryNumber, name, data;
    if (!number16(entryFamily) || !field(entryAddress) || !field(entryNumber) || !field(name) ||
        !field(data)) {
      break;
    }
    const bool server =
        entryFamily == kFamilyWild || (entryFamily == family && entryAddress == address);
    if (!server || !(entryNumber.empty() || entryNumber == number)) continue;
    if (name == "XDM-AUTHORIZATION-1") return Cookie{name, data};
    if (name == "MIT-MAGIC-COOKIE-1" && !best) best = Cookie{name, data};
  }
  return best;
}

// The authority file the X library reads.
std::string authorityFile() {
  if (qEnvironmentVariableIsSet("XAUTHORITY"))
    return qEnvironmentVariable("XAUTHORITY").toStdString();
  const std::string home = qEnvironmentVariable("HOME").toStdString();
  return home.empty() ? std::string() : home + "/.Xauthority";
}

// The connection setup request: byte order 'l' (least significant byte
// first), version 11.0, and the cookie, if any.
std::string xSetupRequest(const std::optional<Cookie>& cookie) {
  const std::string name = cookie ? cookie->name : "", data = cookie ? cookie->data : "";
  std::string request{'l', 0};
  for (const size_t value : {size_t{11}, size_t{0}, name.size(), data.size(), size_t{0}}) {
    request += static_cast<char>(value & 0xff);
    request += static_cast<char>((value >> 8) & 0xff);
  }
  const auto padded = [](std::string text) {
    text.resize((text.size() + 3) / 4 * 4, '\0');
    return text;
  };
  return request + padded(name) + padded(data);
}

// The server's reason as one clean line.
std::string reasonLine(std::string reason) {
  while (!reason.empty() &&
         (reason.back() == '\0' || std::isspace(static_cast<unsigned char>(reason.back())))) {
    reason.pop_back();
  }
  return escaped(reason);
}

// The server's answer on `fd` to `request`, by `deadline`. The head of a
// setup reply: status failed (0, with the reason's length), success (1) or
// authenticate (2); then the rest in units of 4 bytes.
XAnswer setupAnswer(int fd, const std::string& request, Clock::time_point deadline) {
  const Exchange sent = sendBy(fd, request, deadline);
  if (sent != Exchange::done)
    return {sent == Exchange::closed ? XAnswer::answered : XAnswer::none, {}};
  std::string head;
  const Exchange got = receiveBy(fd, 8, head, deadline);
  // A server that turns a client away by closing, as an SSH forward does one
  // without its cookie, is there: Qt's own connection then fails at once.
  if (got == Exchange::closed) return {XAnswer::answered, {}};
  if (got != Exchange::done) return {};
  const unsigned char status = static_cast<unsigned char>(head[0]);
  if (status == 1) return {XAnswer::answered, {}};
  if (status > 2) return {};  // not an X server
  const size_t rest = static_cast<size_t>(static_cast<unsigned char>(head[6]) |
                                          (static_cast<unsigned char>(head[7]) << 8)) *
                      4;
  const size_t length =
      status == 0 ? static_cast<unsigned char>(head[1]) : std::min<size_t>(rest, 1024);
  std::string reason;
  receiveBy(fd, length, reason, deadline);
  return {XAnswer::refused, reasonLine(reason)};
}

XAnswer probeX(const std::string& display, Clock::time_point deadline,
               const std::string& socketFolder, const std::string& authority, NameLookup lookup) {
  const std::optional<XDisplay> x = parsedDisplay(display);
  if (!x) return {};
  const int fd = connectX(*x, socketFolder, lookup, deadline);
  if (fd < 0) return {};
  const auto [family, address] = authorityAddress(fd);
  const std::optional<Cookie> cookie = cookieFor(authority, family, address, x->number);
  // A kind of cookie not made here: the server is asked without one, so its
  // refusal is not the one the X library would meet.
  const bool sent = !cookie || cookie->name == "MIT-MAGIC-COOKIE-1";
  XAnswer answer = setupAnswer(fd, xSetupRequest(sent ? cookie : std::nullopt), deadline);
  ::close(fd);
  if (!sent && answer.kind == XAnswer::refused) answer = {XAnswer::answered, {}};
  return answer;
}

// --- Wayland -----------------------------------------------------------------

// wl_display (object 1) sync (opcode 0, 12 bytes) making callback object 2,
// in the host's byte order.
std::string waylandSync() {
  const std::uint32_t words[3] = {1, (12u << 16) | 0u, 2};
  return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

bool probeWayland(const std::string& path, Clock::time_point deadline) {
  const int fd = connectLocalBy(path, false, deadline);
  if (fd < 0) return false;
  bool answers = false;
  const Exchange sent = sendBy(fd, waylandSync(), deadline);
  if (sent == Exchange::done) {
    std::string head;
    const Exchange got = receiveBy(fd, 8, head, deadline);
    std::uint32_t object = 0;
    if (got == Exchange::done) std::memcpy(&object, head.data(), sizeof object);
    // An event of wl_display (an error, delete_id) or the callback; a
    // compositor that closes the connection on it is there too.
    answers = got == Exchange::closed || object == 1 || object == 2;
  } else {
    answers = sent == Exchange::closed;
  }
  ::close(fd);
  return answers;
}

// The compositor's socket the Wayland library connects to: WAYLAND_DISPLAY
// (wayland-0 when unset and `byDefault`), a path, or a name in
// XDG_RUNTIME_DIR. Empty when there is none.
std::string waylandSocket(bool byDefault) {
  std::string socket = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (socket.empty() && byDefault) socket = "wayland-0";
  if (socket.empty() || socket.front() == '/') return socket;
  const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
  return runtime.empty() ? std::string() : runtime + '/' + socket;
}

// --- Both ----------------------------------------------------------------------

// The answers of the displays asked, as they come.
struct Probes {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<XAnswer> x;
  std::optional<bool> wayland;
};

enum class State { pending, usable, unusable };

QString platformOf(const QString& entry) { return entry.section(':', 0, 0); }

}  // namespace

XAnswer xDisplayAnswer(const std::string& display, int limitMs, const std::string& socketFolder,
                       NameLookup lookup) {
  return probeX(display, Clock::now() + std::chrono::milliseconds(limitMs), socketFolder,
                authorityFile(), lookup);
}

bool waylandDisplayAnswers(const std::string& path, int limitMs) {
  return probeWayland(path, Clock::now() + std::chrono::milliseconds(limitMs));
}

std::optional<std::string> windowDisplayProblem(int limitMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  const QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
  const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
  const bool unnamed = named.isEmpty();
  if (unnamed && display.empty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  }
  // The platforms Qt tries, in order, each maybe with options ("wayland;xcb");
  // with none named, the displays set, in no order.
  QStringList entries;
  if (unnamed) {
    if (!display.empty()) entries << "xcb";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) entries << "wayland";
  } else {
    entries = named.split(';', Qt::SkipEmptyParts);
  }
  const auto wants = [&](const char* platform) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString& e) { return platformOf(e).startsWith(platform); });
  };

  auto probes = std::make_shared<Probes>();
  if (wants("xcb")) {
    runBeside([probes, display, deadline, authority = authorityFile()] {
      XAnswer answer = probeX(display, deadline, "/tmp/.X11-unix", authority, ::getaddrinfo);
      const std::lock_guard lock(probes->mutex);
      probes->x = std::move(answer);
      probes->changed.notify_all();
    });
  }
  if (wants("wayland")) {
    const std::string socket = waylandSocket(!unnamed);
    runBeside([probes, socket, deadline] {
      const bool answers = !socket.empty() && probeWayland(socket, deadline);
      const std::lock_guard lock(probes->mutex);
      probes->wayland = answers;
      probes->changed.notify_all();
    });
  }

  std::unique_lock lock(probes->mutex);
  const auto stateOf = [&](const QString& entry) {
    const QString platform = platformOf(entry);
    if (platform.startsWith("xcb")) {
      if (!probes->x) return State::pending;
      return probes->x->kind == XAnswer::answered ? State::usable : State::unusable;
    }
    if (platform.startsWith("wayland")) {
      if (!probes->wayland) return State::pending;
      return *probes->wayland ? State::usable : State::unusable;
    }
    if (platform == "offscreen" || platform == "minimal" || platform == "minimalegl")
      return State::unusable;
    return State::usable;  // a platform of its own (framebuffer, VNC): trusted
  };
  std::optional<Clock::time_point> secondAnswerBy;
  int chosen = -1;  // the entry to start; -1: none
  int usable = 0;
  while (true) {
    const Clock::time_point now = Clock::now();
    // Past the bound, or past the wait for a second answer, a display still
    // asked counts as one that does not answer.
    const bool over = now >= deadline || (secondAnswerBy && now >= *secondAnswerBy);
    int pending = 0, pendingFirst = 0;
    usable = 0;
    chosen = -1;
    for (int i = 0; i < entries.size(); ++i) {
      State state = stateOf(entries[i]);
      if (state == State::pending && over) state = State::unusable;
      if (state == State::usable && chosen < 0) chosen = i;
      usable += state == State::usable;
      pending += state == State::pending;
      pendingFirst += state == State::pending && chosen < 0;
    }
    if (unnamed ? pending == 0 : ((chosen >= 0 && pendingFirst == 0) || pending == 0)) break;
    if (usable > 0 && !secondAnswerBy)
      secondAnswerBy = std::min(now + std::chrono::milliseconds(kSecondAnswerMs), deadline);
    probes->changed.wait_until(lock, secondAnswerBy ? *secondAnswerBy : deadline);
  }
  const std::optional<XAnswer> x = probes->x;
  lock.unlock();

  if (chosen >= 0) {
    // Qt starts the platform named; with none named and both displays
    // answering, Qt chooses as it would.
    if (unnamed ? usable == 1 : chosen > 0) qputenv("QT_QPA_PLATFORM", entries[chosen].toUtf8());
    return std::nullopt;
  }
  if (wants("xcb") && x && x->kind == XAnswer::refused) {
    return "the X server at DISPLAY=" + escaped(display) + " refused the authorisation" +
           (x->reason.empty() ? "" : " (" + x->reason + ")");
  }
  if (!unnamed) return "no usable display for QT_QPA_PLATFORM=" + escaped(named.toStdString());
  std::string set;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (qEnvironmentVariableIsEmpty(name)) continue;
    set += (set.empty() ? "" : ", ") + std::string(name) + '=' +
           escaped(qEnvironmentVariable(name).toStdString());
  }
  return "the display does not answer (" + set + ")";
}

}  // namespace veltrio::cli
