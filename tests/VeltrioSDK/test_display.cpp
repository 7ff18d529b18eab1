// The display probe of the veltrio command against stand-in servers on a
// local socket or loopback TCP: a server that accepts the first request or
// turns the client away passes, one that refuses the X setup gives its
// reason, one that takes the connection and says nothing fails within the
// limit given. The cookie sent is the one the X library picks, a name lookup
// that does not end is given up on, and displays asked together do not wait
// on one another.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/veltrio/Display.h"
#include "../support/env_scope.h"

namespace {

using veltrio::cli::waylandDisplayAnswers;
using veltrio::cli::windowDisplayProblem;
using veltrio::cli::XAnswer;
using veltrio::cli::xDisplayAnswer;

enum class Server { xLocal, xTcp, wayland };
enum class Behaviour { silent, replies, closes };

// Gives up on a probe that never comes, so that a fault fails the test
// instead of hanging it.
constexpr int kServerPatienceMs = 20000;

using veltrio_test::EnvScope;

// A server that takes one connection, reads the first request (the X setup
// with its cookie, or Wayland's 12-byte sync) and then behaves as told: says
// nothing until the client leaves, sends `reply`, or closes. Stopped when
// asked for what it received.
class StandIn {
 public:
  StandIn(int listening, Behaviour behaviour, QByteArray reply) : listening_(listening) {
    EXPECT_EQ(::pipe(stop_), 0);
    thread_ = std::thread([this, behaviour, reply] { serve(behaviour, reply); });
  }
  ~StandIn() {
    stop();
    ::close(listening_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  // The bytes the client sent; the server stops.
  QByteArray received() {
    stop();
    return received_;
  }

  // The client has closed its connection.
  bool clientLeft() const { return left_; }

 private:
  // Whether `fd` has something to read (or was closed) before the patience
  // runs out; false at once, when it has nothing, once the server is stopped.
  bool readable(int fd) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(waits, 2, kServerPatienceMs) <= 0) return false;
    if (waits[0].revents != 0) return true;
    pollfd now{fd, POLLIN, 0};
    return ::poll(&now, 1, 0) == 1;
  }

  void stop() {
    if (!thread_.joinable()) return;
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
  }

  void readUpTo(int fd, int size) {
    char buffer[64];
    while (received_.size() < size && readable(fd)) {
      const ssize_t n =
          ::recv(fd, buffer, std::min<size_t>(sizeof buffer, size - received_.size()), 0);
      if (n <= 0) break;
      received_.append(buffer, int(n));
    }
  }

  void serve(Behaviour behaviour, const QByteArray& reply) {
    if (!readable(listening_)) return;
    const int fd = ::accept(listening_, nullptr, nullptr);
    if (fd < 0) return;
    readUpTo(fd, 12);
    if (received_.startsWith('l')) {
      const auto length = [&](int at) {
        const int n = uchar(received_[at]) | (uchar(received_[at + 1]) << 8);
        return (n + 3) / 4 * 4;
      };
      readUpTo(fd, 12 + length(6) + length(8));
    }
    if (behaviour == Behaviour::replies) {
      (void)!::send(fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
    }
    if (behaviour != Behaviour::closes) {
      char buffer[64];
      while (readable(fd)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) continue;
        left_ = n == 0;
        break;
      }
    }
    ::close(fd);
  }

  int listening_;
  int stop_[2] = {-1, -1};
  QByteArray received_;
  std::atomic<bool> left_ = false;
  std::thread thread_;
};

int listenOn(const sockaddr_un& address, socklen_t length) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenLocal(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = listenOn(address, sizeof address);
  EXPECT_GE(fd, 0) << path;
  return fd;
}

// A listener where the X library looks first for display `number`: the
// abstract socket "/tmp/.X11-unix/X<number>"; -1 when that one is taken.
int listenAbstract(int number) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return listenOn(address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
}

// A loopback listener; its port in `port`.
int listenLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(char(v));
  return b;
}

QByteArray words(std::initializer_list<std::uint32_t> values) {
  QByteArray b;
  for (std::uint32_t v : values) b.append(reinterpret_cast<const char*>(&v), sizeof v);
  return b;
}

// The setup request: byte order 'l', version 11.0, and a cookie's kind and
// data, each padded to 4 bytes.
QByteArray setupRequest(const QByteArray& name = {}, const QByteArray& data = {}) {
  const auto padded = [](QByteArray b) { return b.leftJustified((b.size() + 3) / 4 * 4, '\0'); };
  return bytes({'l', 0, 11, 0, 0, 0, int(name.size() & 0xff), int(name.size() >> 8),
                int(data.size() & 0xff), int(data.size() >> 8), 0, 0}) +
         padded(name) + padded(data);
}
const QByteArray kXSetup = setupRequest();
// wl_display.sync making callback 2.
const QByteArray kWaylandSync = words({1, 12u << 16, 2});
// A setup reply that accepts, one that refuses with a reason.
const QByteArray kXAccepts = bytes({1, 0, 11, 0, 0, 0, 0, 0});
QByteArray xRefuses(const QByteArray& reason) {
  const int units = int((reason.size() + 3) / 4);
  return bytes({0, int(reason.size()), 11, 0, 0, 0, units, 0}) +
         reason.leftJustified(units * 4, '\0');
}
const QByteArray kWaylandAnswers = words({2, 12u << 16, 1}) + words({1, (12u << 16) | 1, 2});

// Every probe runs without a cookie unless a test gives one.
class DisplayTest : public testing::Test {
 protected:
  QTemporaryDir folder;
  EnvScope authority{"XAUTHORITY", folder.filePath("no-authority").toUtf8()};
};

struct ProbeCase {
  const char* name;
  Server server;
  Behaviour behaviour;
  QByteArray reply;
  XAnswer::Kind kind;             // for Wayland: answered or none
  std::string reason = "";        // a refusal's, as told
  const char* display = nullptr;  // "N" for the number; the server's usual form when none
  bool reached = true;            // the server gets the request
  friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayProbe : public DisplayTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(DisplayProbe, PassesOnlyADisplayThatAnswers) {
  const ProbeCase& c = GetParam();
  int port = 0;
  const int listening = c.server == Server::xTcp ? listenLoopback(&port)
                        : c.server == Server::xLocal
                            ? listenLocal(folder.filePath("X7").toStdString())
                            : listenLocal(folder.filePath("wayland-7").toStdString());
  ASSERT_GE(listening, 0);
  if (c.server == Server::xTcp && port < 6000) {
    ::close(listening);
    GTEST_SKIP() << "no display number for port " << port;
  }
  StandIn server(listening, c.behaviour, c.reply);
  // A server that says nothing is given up on after a tenth of a second; the
  // others answer long before their limit.
  const int limitMs = c.kind == XAnswer::none ? 100 : 60000;
  const std::string number = c.server == Server::xTcp ? std::to_string(port - 6000) : "7";
  std::string display = c.display ? c.display : c.server == Server::xTcp ? "127.0.0.1:N" : ":N.0";
  display.replace(display.find('N'), 1, number);
  XAnswer answer;
  if (c.server == Server::wayland) {
    answer.kind = waylandDisplayAnswers(folder.filePath("wayland-7").toStdString(), limitMs)
                      ? XAnswer::answered
                      : XAnswer::none;
  } else {
    answer = xDisplayAnswer(display, limitMs, folder.path().toStdString());
  }
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(answer.reason, c.reason);
  const QByteArray request = c.server == Server::wayland ? kWaylandSync : kXSetup;
  EXPECT_EQ(server.received(), c.reached ? request : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DisplayProbe,
    testing::Values(
        ProbeCase{"xRefusingTheSetup", Server::xLocal, Behaviour::replies,
                  bytes({0, 21, 11, 0, 0, 0, 6, 0}) + "No protocol specified", XAnswer::refused,
                  "No protocol specified"},
        ProbeCase{"xRefusingWithLineBreaks", Server::xLocal, Behaviour::replies,
                  xRefuses("Bad key\nveltrio: forged\n"), XAnswer::refused,
                  "Bad key\\x0aveltrio: forged"},
        ProbeCase{"xAcceptingTheSetup", Server::xLocal, Behaviour::replies, kXAccepts,
                  XAnswer::answered},
        ProbeCase{"xAskingToAuthenticate", Server::xLocal, Behaviour::replies,
                  bytes({2, 0, 0, 0, 0, 0, 0, 0}), XAnswer::refused},
        ProbeCase{"xAskingToAuthenticateWithAReason", Server::xLocal, Behaviour::replies,
                  bytes({2, 0, 0, 0, 0, 0, 3, 0}) + QByteArray("Try again\0\0\0", 12),
                  XAnswer::refused, "Try again"},
        ProbeCase{"xAnsweringOnlyInPart", Server::xLocal, Behaviour::replies, bytes({0, 0, 11}),
                  XAnswer::none},
        ProbeCase{
            "xTurningTheClientAway", Server::xLocal, Behaviour::closes, {}, XAnswer::answered},
        ProbeCase{"xSilent", Server::xLocal, Behaviour::silent, {}, XAnswer::none},
        ProbeCase{"notX", Server::xLocal, Behaviour::replies, "HTTP/1.1 400", XAnswer::none},
        ProbeCase{"xNamedUnixProtocol", Server::xLocal, Behaviour::replies, kXAccepts,
                  XAnswer::answered, "", "unix/:N"},
        ProbeCase{"xNamedUnixHost", Server::xLocal, Behaviour::replies, kXAccepts,
                  XAnswer::answered, "", "unix:N"},
        ProbeCase{"xOverTcpRefusingTheSetup", Server::xTcp, Behaviour::replies,
                  bytes({0, 0, 11, 0, 0, 0, 0, 0}), XAnswer::refused},
        ProbeCase{"xOverTcpSilent", Server::xTcp, Behaviour::silent, {}, XAnswer::none},
        // No local socket: the bare number goes on to TCP, as the X library does.
        ProbeCase{"xOnlyOverTcpFromABareNumber", Server::xTcp, Behaviour::replies, kXAccepts,
                  XAnswer::answered, "", ":N"},
        ProbeCase{"xOverTcpNamedTcp", Server::xTcp, Behaviour::replies, kXAccepts,
                  XAnswer::answered, "", "tcp/localhost:N"},
        ProbeCase{"xOverTcpNamedInet", Server::xTcp, Behaviour::replies, kXAccepts,
                  XAnswer::answered, "", "inet/127.0.0.1:N.0"},
        ProbeCase{"xOverTcpNamedUnix", Server::xTcp, Behaviour::replies, kXAccepts, XAnswer::none,
                  "", "unix/:N", false},
        ProbeCase{"xOverTcpNamedUnixHost", Server::xTcp, Behaviour::replies, kXAccepts,
                  XAnswer::none, "", "unix:N", false},
        ProbeCase{"waylandAnsweringTheSync", Server::wayland, Behaviour::replies, kWaylandAnswers,
                  XAnswer::answered},
        ProbeCase{"waylandTurningTheClientAway",
                  Server::wayland,
                  Behaviour::closes,
                  {},
                  XAnswer::answered},
        ProbeCase{"waylandSilent", Server::wayland, Behaviour::silent, {}, XAnswer::none}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Nothing listening: refused at once, as before any exchange.
TEST_F(DisplayTest, NothingListeningDoesNotAnswer) {
  EXPECT_EQ(xDisplayAnswer("unix/:7", 60000, folder.path().toStdString()).kind, XAnswer::none);
  EXPECT_FALSE(waylandDisplayAnswers(folder.filePath("wayland-7").toStdString(), 60000));
  for (const char* display : {"no display", "host::0", "ftp/host:0", ":0x", ":1.x"})
    EXPECT_EQ(xDisplayAnswer(display, 60000).kind, XAnswer::none) << display;
}

// --- the cookie sent -------------------------------------------------------

std::string hostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// One entry of an authority file: family, address, display number, kind and
// data, each but the first with its length, big-endian.
QByteArray entry(int family, const QByteArray& address, const QByteArray& number,
                 const QByteArray& name, const QByteArray& data) {
  QByteArray e = bytes({family >> 8, family & 0xff});
  for (const QByteArray& field : {address, number, name, data})
    e += bytes({int(field.size() >> 8), int(field.size() & 0xff)}) + field;
  return e;
}

constexpr int kLocal = 256, kWild = 65535;
const QByteArray kMit = "MIT-MAGIC-COOKIE-1";
const QByteArray kCookie = "0123456789abcdef", kOtherCookie = "fedcba9876543210";

struct CookieCase {
  const char* name;
  std::optional<QByteArray> file;  // the authority file; none: no such file
  QByteArray sentKind, sentData;   // the cookie in the request
  XAnswer::Kind kind = XAnswer::refused;
  friend void PrintTo(const CookieCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayCookie : public DisplayTest, public testing::WithParamInterface<CookieCase> {};

// The server refuses whatever comes; the request carries what the X library
// would send for display 7 on a local socket.
TEST_P(DisplayCookie, IsTheOneTheXLibrarySends) {
  const CookieCase& c = GetParam();
  const QString file = folder.filePath("authority");
  if (c.file) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*c.file);
  }
  EnvScope cookies("XAUTHORITY", file.toUtf8());
  StandIn server(listenLocal(folder.filePath("X7").toStdString()), Behaviour::replies,
                 xRefuses("No"));
  const XAnswer answer = xDisplayAnswer(":7", 60000, folder.path().toStdString());
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(server.received(), setupRequest(c.sentKind, c.sentData));
}

const QByteArray kHost = QByteArray::fromStdString(hostName());

INSTANTIATE_TEST_SUITE_P(
    AuthorityFiles, DisplayCookie,
    testing::Values(
        CookieCase{"NoFile", std::nullopt, {}, {}},
        CookieCase{"ThisHostThisDisplay", entry(kLocal, kHost, "7", kMit, kCookie), kMit, kCookie},
        CookieCase{"AnyHostAnyDisplay", entry(kWild, "", "", kMit, kCookie), kMit, kCookie},
        CookieCase{"AnotherDisplay", entry(kLocal, kHost, "8", kMit, kCookie), {}, {}},
        CookieCase{"AnotherHost", entry(kLocal, "elsewhere", "7", kMit, kCookie), {}, {}},
        CookieCase{"FirstOfTwo",
                   entry(kLocal, kHost, "7", kMit, kCookie) +
                       entry(kLocal, kHost, "7", kMit, kOtherCookie),
                   kMit, kCookie},
        CookieCase{
            "UnknownKindPassedOver",
            entry(kLocal, kHost, "7", "OTHER-1", "x") + entry(kLocal, kHost, "7", kMit, kCookie),
            kMit, kCookie},
        // Not made here: asked without, and the server's refusal is not the
        // one the X library would meet.
        CookieCase{"XdmKind",
                   entry(kLocal, kHost, "7", "XDM-AUTHORIZATION-1", kCookie),
                   {},
                   {},
                   XAnswer::answered},
        CookieCase{"CutShort", entry(kLocal, kHost, "7", kMit, kCookie).chopped(3), {}, {}}),
    [](const testing::TestParamInfo<CookieCase>& info) { return std::string(info.param.name); });

// --- name lookups ------------------------------------------------------------

// A name lookup that waits until let through, then finds the loopback.
struct LookupGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = true;
};
LookupGate& gate = *new LookupGate;  // outlives lookups left behind

int gatedLookup(const char*, const char* service, const addrinfo* hints, addrinfo** found) {
  {
    std::unique_lock lock(gate.mutex);
    gate.opened.wait_for(lock, std::chrono::milliseconds(kServerPatienceMs),
                         [] { return gate.open; });
  }
  return ::getaddrinfo("127.0.0.1", service, hints, found);
}

void setGate(bool open) {
  const std::lock_guard lock(gate.mutex);
  gate.open = open;
  gate.opened.notify_all();
}

struct LookupCase {
  const char* name;
  bool slow;
  XAnswer::Kind kind;
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayLookup : public DisplayTest, public testing::WithParamInterface<LookupCase> {};

// The server would answer; a lookup that does not end within the limit
// leaves it unasked.
TEST_P(DisplayLookup, IsBoundedByTheLimit) {
  const LookupCase& c = GetParam();
  int port = 0;
  const int listening = listenLoopback(&port);
  if (port < 6000) {
    ::close(listening);
    GTEST_SKIP() << "no display number for port " << port;
  }
  StandIn server(listening, Behaviour::replies, kXAccepts);
  setGate(!c.slow);
  const XAnswer answer =
      xDisplayAnswer("card-host.invalid:" + std::to_string(port - 6000), c.slow ? 100 : 60000,
                     folder.path().toStdString(), gatedLookup);
  setGate(true);
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(server.received(), c.slow ? QByteArray() : kXSetup);
}

INSTANTIATE_TEST_SUITE_P(Lookups, DisplayLookup,
                         testing::Values(LookupCase{"Quick", false, XAnswer::answered},
                                         LookupCase{"NeverEnding", true, XAnswer::none}),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                           return std::string(info.param.name);
                         });

// --- displays asked together ---------------------------------------------------

enum class Stand { absent, works, silent, refuses };

struct PairCase {
  const char* name;
  const char* platforms;  // QT_QPA_PLATFORM; "" for none
  Stand x, wayland;
  int limitMs;           // long where nothing silent may be waited out
  const char* problem;   // "" for none; "N" for the display number
  const char* platform;  // QT_QPA_PLATFORM after; "" for unset
  friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
};

class DisplaysTogether : public DisplayTest, public testing::WithParamInterface<PairCase> {};

TEST_P(DisplaysTogether, AnswerWithinOneBound) {
  const PairCase& c = GetParam();
  int number = 40000 + int(::getpid() % 20000);
  int xListening = -1;
  std::optional<StandIn> x, wayland;
  if (c.x != Stand::absent) {
    for (int tries = 0; xListening < 0 && tries < 50; ++tries)
      xListening = listenAbstract(++number);
    ASSERT_GE(xListening, 0);
    x.emplace(xListening, c.x == Stand::silent ? Behaviour::silent : Behaviour::replies,
              c.x == Stand::works ? kXAccepts : xRefuses("No protocol specified"));
  }
  if (c.wayland != Stand::absent) {
    wayland.emplace(listenLocal(folder.filePath("wayland-7").toStdString()),
                    c.wayland == Stand::silent ? Behaviour::silent : Behaviour::replies,
                    kWaylandAnswers);
  }
  const std::string display = ":" + std::to_string(number);
  EnvScope displayScope(
      "DISPLAY", c.x == Stand::absent ? std::nullopt : std::optional(QByteArray(display.c_str())));
  EnvScope waylandScope("WAYLAND_DISPLAY", c.wayland == Stand::absent
                                               ? std::nullopt
                                               : std::optional(QByteArray("wayland-7")));
  EnvScope runtime("XDG_RUNTIME_DIR", folder.path().toUtf8());
  EnvScope platforms("QT_QPA_PLATFORM",
                     *c.platforms ? std::optional(QByteArray(c.platforms)) : std::nullopt);

  const std::optional<std::string> problem = windowDisplayProblem(c.limitMs);
  // A display that works is not kept waiting on a silent one: that one's
  // probe is still connected.
  if (c.limitMs > kServerPatienceMs) {
    for (const std::optional<StandIn>* silent : {&x, &wayland}) {
      if (*silent && (silent == &x ? c.x : c.wayland) == Stand::silent) {
        EXPECT_FALSE((*silent)->clientLeft());
      }
    }
  }
  std::string expected = c.problem;
  if (expected.find('N') != std::string::npos)
    expected.replace(expected.find('N'), 1, std::to_string(number));
  EXPECT_EQ(problem.value_or(""), expected);
  EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.platform));
  // A silent display was asked all the same (one that answers need not be,
  // once an earlier one in the order answered).
  if (c.x == Stand::silent) {
    EXPECT_EQ(x->received(), kXSetup);
  }
  if (c.wayland == Stand::silent) {
    EXPECT_EQ(wayland->received(), kWaylandSync);
  }
}

constexpr int kLong = 60000, kShort = 200;

INSTANTIATE_TEST_SUITE_P(
    Pairs, DisplaysTogether,
    testing::Values(
        PairCase{"silentWaylandBesideWorkingX", "", Stand::works, Stand::silent, kLong, "", "xcb"},
        PairCase{"silentXBesideWorkingWayland", "", Stand::silent, Stand::works, kLong, "",
                 "wayland"},
        PairCase{"bothWorking", "", Stand::works, Stand::works, kLong, "", ""},
        PairCase{"onlyX", "", Stand::works, Stand::absent, kLong, "", "xcb"},
        PairCase{"bothSilent", "", Stand::silent, Stand::silent, kShort,
                 "the display does not answer (DISPLAY=:N, WAYLAND_DISPLAY=wayland-7)", ""},
        PairCase{"refusedX", "", Stand::refuses, Stand::absent, kLong,
                 "the X server at DISPLAY=:N refused the authorisation (No protocol specified)",
                 ""},
        PairCase{"refusedXBesideWorkingWayland", "", Stand::refuses, Stand::works, kLong, "",
                 "wayland"},
        PairCase{"refusedXBesideSilentWayland", "", Stand::refuses, Stand::silent, kShort,
                 "the X server at DISPLAY=:N refused the authorisation (No protocol specified)",
                 ""},
        PairCase{"namedSilentWaylandFirst", "wayland;xcb", Stand::works, Stand::silent, kLong, "",
                 "xcb"},
        PairCase{"namedWorkingWaylandFirst", "wayland;xcb", Stand::works, Stand::works, kLong, "",
                 "wayland;xcb"},
        PairCase{"namedSilentXFirst", "xcb;wayland", Stand::silent, Stand::works, kLong, "",
                 "wayland"},
        PairCase{"namedRefusedX", "xcb", Stand::refuses, Stand::absent, kLong,
                 "the X server at DISPLAY=:N refused the authorisation (No protocol specified)",
                 "xcb"},
        PairCase{"namedBothSilent", "wayland;xcb", Stand::silent, Stand::silent, kShort,
                 "no usable display for QT_QPA_PLATFORM=wayland;xcb", "wayland;xcb"}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
