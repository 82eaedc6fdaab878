// The socket options every served connection must carry, whichever thread
// accepted it: set once on the listener, they reach connections only
// because the kernel copies them into each accepted socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_client.h"
#include "test_server.h"

namespace tallyvane::web::testing {
namespace {

using tallyvane::testing::Client;
using tallyvane::testing::Request;

int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  if (::getsockopt(fd, level, name, &value, &size) != 0) return -1;
  return value;
}

// This process's connected sockets whose own end is `port`: the server's
// ends of its connections.
std::vector<int> ServedSockets(std::uint16_t port) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    std::uint16_t local_port =
        local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
        : local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                     : 0;
    if (local_port == port) found.push_back(fd);
  }
  return found;
}

TEST(ConnectionOptions, EveryConnectionHasNoDelayAndKeepAliveProbesEveryThreeMinutes) {
  TestServer server;
  // Enough connections that every serving thread accepts some.
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    auto& client = clients.emplace_back(std::make_unique<Client>("127.0.0.1", server.port()));
    client->Send(Request("GET", "/version"));
    ASSERT_TRUE(client->Read());
  }
  std::vector<int> served = ServedSockets(server.port());
  ASSERT_EQ(served.size(), clients.size());
  for (int fd : served) {
    SCOPED_TRACE("descriptor " + std::to_string(fd));
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 180);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 180);
  }
}

}  // namespace
}  // namespace tallyvane::web::testing
