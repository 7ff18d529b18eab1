// The display probe of the veltrio command against stand-in servers on a
// local socket or loopback TCP: a server that answers the first request
// passes whatever its answer says, one that turns the client away passes
// (Qt then fails at once), one that takes the connection and says nothing
// fails within the limit given.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "tools/veltrio/Display.h"

namespace {

using veltrio::cli::waylandDisplayAnswers;
using veltrio::cli::xDisplayAnswers;

enum class Server { xLocal, xTcp, wayland };
enum class Behaviour { silent, replies, closes };

// Gives up on a probe that never comes, so that a fault fails the test
// instead of hanging it.
constexpr int kServerPatienceMs = 20000;

bool readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, kServerPatienceMs) == 1;
}

// A server that takes one connection, reads the 12-byte first request and
// then behaves as told: says nothing until the client leaves, sends `reply`,
// or closes.
class StandIn {
 public:
  StandIn(int listening, Behaviour behaviour, QByteArray reply)
      : listening_(listening),
        thread_([this, behaviour, reply] { serve(behaviour, reply); }) {}
  ~StandIn() {
    if (thread_.joinable()) thread_.join();
    ::close(listening_);
  }

  // The bytes the client sent, once it has left.
  QByteArray received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve(Behaviour behaviour, const QByteArray& reply) {
    if (!readable(listening_)) return;
    const int fd = ::accept(listening_, nullptr, nullptr);
    if (fd < 0) return;
    char buffer[64];
    while (received_.size() < 12 && readable(fd)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, int(n));
    }
    if (behaviour == Behaviour::replies) {
      (void)!::send(fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
    }
    if (behaviour != Behaviour::closes) {
      while (readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(fd);
  }

  int listening_;
  QByteArray received_;
  std::thread thread_;
};

int listenLocal(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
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

// The setup request the probe sends: byte order 'l', version 11.0, no
// authorisation.
const QByteArray kXSetup = bytes({'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0});
// wl_display.sync making callback 2.
const QByteArray kWaylandSync = words({1, 12u << 16, 2});

struct ProbeCase {
  const char* name;
  Server server;
  Behaviour behaviour;
  QByteArray reply;
  bool answers;
  friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(DisplayProbe, PassesOnlyADisplayThatAnswers) {
  const ProbeCase& c = GetParam();
  QTemporaryDir folder;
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
  const int limitMs = c.answers ? 60000 : 100;
  bool answered = false;
  switch (c.server) {
    case Server::xLocal:
      answered = xDisplayAnswers(":7.0", limitMs, folder.path().toStdString());
      break;
    case Server::xTcp:
      answered = xDisplayAnswers("127.0.0.1:" + std::to_string(port - 6000), limitMs);
      break;
    case Server::wayland:
      answered = waylandDisplayAnswers(folder.filePath("wayland-7").toStdString(), limitMs);
      break;
  }
  EXPECT_EQ(answered, c.answers);
  EXPECT_EQ(server.received(), c.server == Server::wayland ? kWaylandSync : kXSetup);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DisplayProbe,
    testing::Values(
        ProbeCase{"xRefusingTheSetup", Server::xLocal, Behaviour::replies,
                  bytes({0, 21, 11, 0, 0, 0, 6, 0}) + "No protocol specified", true},
        ProbeCase{"xAcceptingTheSetup", Server::xLocal, Behaviour::replies,
                  bytes({1, 0, 11, 0, 0, 0, 0, 0}), true},
        ProbeCase{"xAskingToAuthenticate", Server::xLocal, Behaviour::replies,
                  bytes({2, 0, 0, 0, 0, 0, 0, 0}), true},
        ProbeCase{"xAnsweringOnlyInPart", Server::xLocal, Behaviour::replies, bytes({0, 0, 11}),
                  false},
        ProbeCase{"xTurningTheClientAway", Server::xLocal, Behaviour::closes, {}, true},
        ProbeCase{"xSilent", Server::xLocal, Behaviour::silent, {}, false},
        ProbeCase{"notX", Server::xLocal, Behaviour::replies, "HTTP/1.1 400", false},
        ProbeCase{"xOverTcpRefusingTheSetup", Server::xTcp, Behaviour::replies,
                  bytes({0, 0, 11, 0, 0, 0, 0, 0}), true},
        ProbeCase{"xOverTcpSilent", Server::xTcp, Behaviour::silent, {}, false},
        ProbeCase{"waylandAnsweringTheSync", Server::wayland, Behaviour::replies,
                  words({2, 12u << 16, 1}) + words({1, (12u << 16) | 1, 2}), true},
        ProbeCase{"waylandTurningTheClientAway", Server::wayland, Behaviour::closes, {}, true},
        ProbeCase{"waylandSilent", Server::wayland, Behaviour::silent, {}, false}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Nothing listening: refused at once, as before any exchange.
TEST(DisplayProbeWithoutServer, NothingListeningDoesNotAnswer) {
  QTemporaryDir folder;
  EXPECT_FALSE(xDisplayAnswers(":7", 60000, folder.path().toStdString()));
  EXPECT_FALSE(waylandDisplayAnswers(folder.filePath("wayland-7").toStdString(), 60000));
  EXPECT_FALSE(xDisplayAnswers("no display", 60000));
}

}  // namespace
