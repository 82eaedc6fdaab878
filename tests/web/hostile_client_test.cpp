// What a client that does not play fair can do to the server, through real
// sockets: the memory a connection holds stays bounded, a close never costs
// the client its answer, and a fault in one connection stays in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "handlers.h"
#include "logs/output.h"
#include "memory_use.h"
#include "test_server.h"
#include "tests/support/http_client.h"
#include "web/app.h"
#include "web/context.h"

namespace tallyvane::web::testing {
namespace {

using tallyvane::testing::Client;
using tallyvane::testing::Exchange;
using tallyvane::testing::Request;

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::size_t Growth(std::size_t before, std::size_t after) {
  return after > before ? after - before : 0;
}

// Copies of `field` up to at least `size` bytes.
std::string ManyFields(std::string_view field, std::size_t size) {
  std::string fields;
  while (fields.size() < size) fields += field;
  return fields;
}

// The most memory in use while it lives, sampled every millisecond: what a
// connection held at its peak, which it may have let go of by the end.
class PeakMemoryUse {
 public:
  PeakMemoryUse() : sampler_([this] { Sample(); }) {}
  ~PeakMemoryUse() { Stop(); }

  std::size_t Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    return peak_;
  }

 private:
  void Sample() {
    while (!stop_) {
      peak_ = std::max(peak_, MemoryInUse());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::atomic<bool> stop_{false};
  std::size_t peak_ = 0;  // written by the sampler alone until it is joined
  std::thread sampler_;
};

// The server answers, then must drop the request's rest; these rests never
// end (64 MiB of them), so the connection must end instead, and the server
// must not keep what it dropped, nor hold much of it at any time.
TEST(HostileClient, EndlessChunkLinesAndTrailersEndTheConnection) {
  struct Case {
    std::string name, start, block;
  };
  const std::string run(64 * 1024, 'a');
  const Case cases[] = {
      {"chunk extension", "1;", run},
      {"chunk size", "", std::string(64 * 1024, '1')},
      {"trailer field", "0\r\nX-T: ", run},
      {"trailer of many fields", "0\r\n", ManyFields("X-T: a\r\n", 64 * 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    ASSERT_TRUE(Exchange(server.port(), Request("GET", "/version")));  // warm-up
    std::size_t before = MemoryInUse();
    Client client("127.0.0.1", server.port());
    PeakMemoryUse peak;
    client.Send(Request("POST", "/", "Transfer-Encoding: chunked\r\n") + c.start);
    std::size_t sent = client.SendRepeated(c.block, 64 * kMiB);
    EXPECT_LT(sent, 64 * kMiB) << "the server took the whole stream";
    EXPECT_LT(Growth(before, peak.Stop()), 8 * kMiB) << "at the peak";
    EXPECT_LT(Growth(before, MemoryInUse()), 8 * kMiB);
    // Others are still served.
    auto res = Exchange(server.port(), Request("GET", "/version"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

// A header sent a few fields at a time, each write ending one byte into the
// next field, so that the parser hands each field over as it comes rather
// than waiting for the header's end: the fields must still count towards
// the header's limit, across reads.
TEST(HostileClient, HeaderFieldsSentFewAtATimeMeetTheHeaderLimit) {
  TestServer server;
  ASSERT_TRUE(Exchange(server.port(), Request("GET", "/version")));  // warm-up
  std::size_t before = MemoryInUse();
  Client client("127.0.0.1", server.port());
  PeakMemoryUse peak;
  client.Send("GET /version HTTP/1.1\r\nHost: localhost\r\nX");
  const std::string fields = ManyFields("-H: a\r\nX", 4096);
  for (std::size_t sent = 0; sent < 16 * kMiB; sent += fields.size()) {
    if (client.SendRepeated(fields, fields.size(), 5) != fields.size()) break;  // it has ended
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_LT(Growth(before, peak.Stop()), 8 * kMiB) << "at the peak";
  auto res = client.Read();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 431);
}

// Request bytes the server leaves unread when it ends the connection after
// an answer: it must read them away before closing, or the client gets a
// reset and may lose the answer.
TEST(HostileClient, ConnectionsEndingWithUnreadBytesDeliverTheAnswer) {
  const std::size_t size = 4 * kMiB;
  const std::string body(size, 'b');
  const std::string length = "Content-Length: " + std::to_string(size) + "\r\n";
  std::string pipelined;
  while (pipelined.size() < size) pipelined += Request("GET", "/version");
  struct Case {
    std::string name, bytes;
    int status;
    std::string connection;  // the answer's Connection header
  };
  const Case cases[] = {
      {"Connection: close", Request("POST", "/", "Connection: close\r\n" + length) + body, 405,
       "close"},
      {"HTTP/1.0", "POST / HTTP/1.0\r\n" + length + "\r\n" + body, 405, "close"},
      {"body sent after Expect: 100-continue anyway",
       Request("POST", "/", "Expect: 100-continue\r\n" + length) + body, 405, "close"},
      {"body longer than the server drains", Request("POST", "/", length) + body, 405, "close"},
      // The length shows only while the server drains, after the answer.
      {"chunked body longer than the server drains",
       Request("POST", "/", "Transfer-Encoding: chunked\r\n") + "400000\r\n" + body +
           "\r\n0\r\n\r\n",
       405, ""},
      {"requests behind one that closes",
       Request("GET", "/version", "Connection: close\r\n") + pipelined, 200, "close"},
  };
  TestServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client("127.0.0.1", server.port());
    client.Send(c.bytes);
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->Header("Connection"), c.connection);
    EXPECT_TRUE(client.EndsCleanly());
  }
}

// After a request near the header limit, an idle connection keeps no more
// than a small buffer.
TEST(HostileClient, IdleConnectionsGiveBackLargeBuffers) {
  TestServer server;
  const std::string big =
      Request("GET", "/version", "X-Fill: " + std::string(1000000, 'a') + "\r\n");
  constexpr int kConnections = 40;
  std::vector<std::unique_ptr<Client>> clients;
  ASSERT_TRUE(Exchange(server.port(), Request("GET", "/version")));  // warm-up
  std::size_t before = MemoryInUse();
  for (int i = 0; i < kConnections; ++i) {
    clients.push_back(std::make_unique<Client>("127.0.0.1", server.port()));
    // The second answer comes once the server is done with the big request.
    clients.back()->Send(big + Request("GET", "/version"));
    for (int status : {200, 200}) {
      auto res = clients.back()->Read();
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, status);
    }
  }
  // Without giving back, each would hold about 2 MiB.
  EXPECT_LT(Growth(before, MemoryInUse()), 8 * kMiB);
}

// Diagnostics whose first write fails by throwing, as a failed allocation
// would; later writes are kept.
class FailsOnceOutput : public logs::Output {
 public:
  Status Write(std::string_view bytes) override {
    if (!failed_.exchange(true)) throw std::runtime_error("diagnostics unavailable");
    return kept_.Write(bytes);
  }
  // What was kept, once it holds something or after a few seconds.
  std::string AwaitContents() const {
    for (int i = 0; i < 100 && kept_.contents().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return kept_.contents();
  }

 private:
  std::atomic<bool> failed_{false};
  logs::MemoryOutput kept_;
};

TEST(HostileClient, FaultEscapingAConnectionIsReportedAndServingGoesOn) {
  FailsOnceOutput diagnostics;
  App app;
  app.diagnostics().SetOutput(diagnostics);
  // No recovery layer: the fault reaches the transport, whose report of it
  // then fails in turn and leaves the connection's task.
  app.GET("/fault", [](Context&) -> Status { throw std::runtime_error("boom"); });
  app.GET("/version", handleVersion);
  ASSERT_TRUE(app.Start(0));

  Client faulting("127.0.0.1", app.port());
  faulting.Send(Request("GET", "/fault"));
  EXPECT_FALSE(faulting.Read());
  for (int i = 0; i < 3; ++i) {
    auto res = Exchange(app.port(), Request("GET", "/version"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  EXPECT_EQ(diagnostics.AwaitContents(),
            "web: fault in connection from 127.0.0.1: diagnostics unavailable\n");
}

}  // namespace
}  // namespace tallyvane::web::testing
