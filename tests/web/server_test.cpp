// The HTTP API as a peer sees it, through real sockets on a loopback port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "common/commit_hash.h"
#include "encryption/encryption.h"
#include "hostinfo/hostinfo.h"
#include "json/writer.h"
#include "test_server.h"
#include "tests/support/http_client.h"

namespace tallyvane::web::testing {
namespace {

using tallyvane::testing::Client;
using tallyvane::testing::Exchange;
using tallyvane::testing::HaveIpv6Loopback;
using tallyvane::testing::Request;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The expected GET / body: the host info sealed with the test settings and wrapped in an envelope
// as compact JSON without a trailing line feed. A failed seal fails the calling test through the
// EXPECT, not here.
std::string Envelope() {
  Result<std::string> sealed = encryption::Encrypt(TestSettings(), hostinfo::GetHostInfo());
  EXPECT_TRUE(sealed.ok());
  return json::ToJson(encryption::EncryptEnvelope{*sealed});
}

// The compact /version body exactly as served, ending in a line feed; commitHash is the same
// constant the server reports.
std::string VersionBody() {
  return std::string(R"({"commit_hash":")") + commitHash + R"(","version":"1.0.0"})" + "\n";
}

// Each test gets its own TestServer on a fresh free port, started in its constructor and torn down
// with the fixture.
class HttpApi : public ::testing::Test {
 protected:
  TestServer server_;
};

TEST_F(HttpApi, AnswersEveryRequestOfTheTable) {
  const std::string envelope = Envelope();
  const std::string not_found = "{\"message\":\"Not Found\"}\n";
  const std::string not_allowed = "{\"message\":\"Method Not Allowed\"}\n";
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  // The pretty / body is rebuilt from the compact envelope: substr(13, size - 14) skips the 13
  // characters of {"encrypted": and drops the closing brace, leaving only the quoted value to
  // reindent. Routing is exact: a trailing slash, upper case or the escaped %76 all miss /version.
  // An unrelated query keeps the compact form, and pretty, even when empty, indents error bodies
  // too.
  const Case cases[] = {
      {"GET", "/", 200, envelope + "\n"},
      {"GET", "/?pretty", 200,
       "{\n  \"encrypted\": " + envelope.substr(13, envelope.size() - 14) + "\n}\n"},
      {"GET", "/version", 200, VersionBody()},
      {"GET", "/version?x=1", 200, VersionBody()},
      {"GET", "/version?pretty=", 200,
       std::string("{\n  \"commit_hash\": \"") + commitHash + "\",\n  \"version\": \"1.0.0\"\n}\n"},
      {"GET", "/version/", 404, not_found},
      {"GET", "/VERSION", 404, not_found},
      {"GET", "/%76ersion", 404, not_found},
      {"GET", "/nothing", 404, not_found},
      {"DELETE", "/nothing", 404, not_found},
      {"GET", "/nothing?pretty", 404, "{\n  \"message\": \"Not Found\"\n}\n"},
      {"POST", "/", 405, not_allowed},
      {"PUT", "/version", 405, not_allowed},
      {"PATCH", "/", 405, not_allowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // Errors and successes share one answer shape, so 404 and 405 are checked with the same header
    // assertions as 200.
    auto res = Exchange(server_.port(), Request(c.method, c.target));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    // Exactly these headers: no Server, no Allow, no CORS headers without Origin.
    EXPECT_THAT(res->Names(),
                UnorderedElementsAre("Vary", "Content-Type", "Date", "Content-Length"));
    EXPECT_EQ(res->Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(res->Header("Vary"), "Origin");
    // The length counts every byte of the body, the final line feed included.
    EXPECT_EQ(res->Header("Content-Length"), std::to_string(c.body.size()));
  }
}

// HEAD is not answered by the GET routes: / and /version give 405 just like other unrouted
// methods, with neither Allow nor Content-Type.
TEST_F(HttpApi, HeadGetsTheStatusWithoutBody) {
  for (auto [target, status] : {std::pair{"/", 405}, {"/version", 405}, {"/nothing", 404}}) {
    SCOPED_TRACE(target);
    Client client("127.0.0.1", server_.port());
    client.Send(Request("HEAD", target));
    auto res = client.Read(/*head=*/true);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    EXPECT_FALSE(res->Has("Allow"));
    EXPECT_FALSE(res->Has("Content-Type"));
    // Nothing follows the header: the next answer on the connection is whole.
    client.Send(Request("GET", "/version"));
    auto next = client.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, VersionBody());
  }
}

TEST_F(HttpApi, CorsPreflightAndSimpleRequests) {
  // A preflight without Origin: 204, one Vary line, nothing else of CORS.
  auto bare = Exchange(server_.port(), Request("OPTIONS", "/anything"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 204);
  EXPECT_THAT(bare->Names(), UnorderedElementsAre("Vary", "Date"));
  EXPECT_EQ(bare->body, "");

  // With Origin present, the preflight answers any origin with *, sends a fixed method list and
  // echoes the requested headers verbatim, case and spacing kept. It adds one Vary line per
  // request header the answer depends on, in this order.
  auto preflight =
      Exchange(server_.port(), Request("OPTIONS", "/",
                                       "Origin: https://peer.example\r\n"
                                       "Access-Control-Request-Method: DELETE\r\n"
                                       "Access-Control-Request-Headers: X-One, x-two\r\n"));
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_THAT(preflight->All("Vary"), ElementsAre("Origin", "Access-Control-Request-Method",
                                                  "Access-Control-Request-Headers"));
  EXPECT_EQ(preflight->Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(preflight->Header("Access-Control-Allow-Methods"), "GET,HEAD,PUT,PATCH,POST,DELETE");
  EXPECT_EQ(preflight->Header("Access-Control-Allow-Headers"), "X-One, x-two");
  EXPECT_FALSE(preflight->Has("Access-Control-Allow-Credentials"));
  EXPECT_FALSE(preflight->Has("Access-Control-Max-Age"));
  EXPECT_FALSE(preflight->Has("Content-Length"));

  // Simple requests with any Origin, even the literal null, get * on found and missing routes
  // alike, and Vary: Origin only once.
  for (auto [target, status] : {std::pair{"/nothing", 404}, {"/version", 200}}) {
    auto res = Exchange(server_.port(), Request("GET", target, "Origin: null\r\n"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    EXPECT_EQ(res->Header("Access-Control-Allow-Origin"), "*");
    EXPECT_THAT(res->All("Vary"), ElementsAre("Origin"));
  }
}

TEST_F(HttpApi, KeepsConnectionsAcrossRequests) {
  Client client("127.0.0.1", server_.port());
  // One after another, then three sent in one go.
  for (int i = 0; i < 3; ++i) {
    client.Send(Request("GET", "/version"));
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, VersionBody());
  }
  // Three requests in one write are pipelined; the answers must come back in request order, as the
  // statuses show.
  client.Send(Request("GET", "/version") + Request("GET", "/nothing") + Request("POST", "/"));
  for (int status : {200, 404, 405}) {
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
  }
  // An idle connection stays open and is still answered.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  client.Send(Request("GET", "/version"));
  auto late = client.Read();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 200);
  // "Connection: close" ends it after the answer.
  client.Send(Request("GET", "/version", "Connection: close\r\n"));
  auto last = client.Read();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Header("Connection"), "close");
  EXPECT_TRUE(client.ClosedByServer());
}

// The server's first write cannot take all of it while the client does not
// read yet; the rest must follow in order, whether the connection is kept
// or ends with the answer.
TEST_F(HttpApi, LargeAnswersArriveWhole) {
  for (std::string extra : {"", "Connection: close\r\n"}) {
    SCOPED_TRACE(extra);
    Client client("127.0.0.1", server_.port());
    client.Send(Request("GET", "/large", extra));
    // The 200 ms pause lets the server fill the socket buffers and meet a partial write while
    // nothing is read, which is the path under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // EXPECT_TRUE on == keeps a failure from printing two 4 MiB strings; only the received size is
    // shown.
    EXPECT_TRUE(res->body == "\"" + LargeText() + "\"\n") << res->body.size() << " bytes";
    if (extra.empty()) {
      client.Send(Request("GET", "/version"));
      auto next = client.Read();
      ASSERT_TRUE(next);
      EXPECT_EQ(next->body, VersionBody());
    } else {
      EXPECT_TRUE(client.EndsCleanly());
    }
  }
}

TEST_F(HttpApi, ServesHttp10) {
  Client once("127.0.0.1", server_.port());
  once.Send("GET /version HTTP/1.0\r\n\r\n");
  auto res = once.Read();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(res->body, VersionBody());
  EXPECT_TRUE(once.ClosedByServer());

  // With Connection: keep-alive the 1.0 connection serves both requests and each answer repeats
  // the header.
  Client kept("127.0.0.1", server_.port());
  for (int i = 0; i < 2; ++i) {
    kept.Send("GET /version HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto again = kept.Read();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Header("Connection"), "keep-alive");
    EXPECT_EQ(again->body, VersionBody());
  }
}

TEST_F(HttpApi, ServesIpv6Loopback) {
  if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
  // The same port answers over ::1, so the one listener takes IPv6 as well as IPv4.
  auto res = Exchange(server_.port(), Request("GET", "/version"), false, "::1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, VersionBody());
}

// All three requests are sent before any read. The 300000-byte body and the chunked body of the
// two 405 requests must be consumed and discarded, or the final GET would be parsed from the
// middle of a body.
TEST_F(HttpApi, DrainsRequestBodiesBetweenRequests) {
  Client client("127.0.0.1", server_.port());
  std::string body(300000, 'b');
  client.Send(Request("POST", "/version", "Content-Length: 300000\r\n") + body);
  client.Send(Request("POST", "/", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n");
  client.Send(Request("GET", "/version"));
  for (int status : {405, 405, 200}) {
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
  }
}

// The bystander connects before the oversized request, showing that refusing one connection leaves
// an open one working.
TEST_F(HttpApi, RefusesOversizedHeadersWithoutHarmingOthers) {
  Client bystander("127.0.0.1", server_.port());
  // Just under the limit is served.
  auto fits = Exchange(server_.port(),
                       Request("GET", "/version", "X-Fill: " + std::string(1000000, 'a') + "\r\n"));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);

  // The header limit lies between the 1000000 filler bytes that fit and these 1100000. Above it,
  // the answer is 431 and the connection closes.
  Client big("127.0.0.1", server_.port());
  big.Send(Request("GET", "/version", "X-Fill: " + std::string(1100000, 'a') + "\r\n"));
  auto refused = big.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 431);
  EXPECT_TRUE(big.ClosedByServer());

  bystander.Send(Request("GET", "/version"));
  auto res = bystander.Read();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(HttpApi, RefusesMalformedRequestsAndCloses) {
  struct Case {
    std::string request;
    int status;
  };
  // Each malformed request is answered once with Connection: close and then closed. An HTTP/2
  // preface gets 505 rather than 400.
  const Case cases[] = {
      {"NONSENSE\r\n\r\n", 400},
      {"GET /version HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n", 400},
      {"GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /version HTTP/1.1\r\n\r\n", 400},  // HTTP/1.1 needs Host
      {"GET /version HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"GET /version HTTP/1.1\r\nBad Header\r\n\r\n", 400},
      {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Client client("127.0.0.1", server_.port());
    client.Send(c.request);
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->Header("Connection"), "close");
    EXPECT_TRUE(client.ClosedByServer());
  }
  // None of the refusals above writes an access-log line.
  EXPECT_TRUE(server_.AccessLines().empty());
}

// The second App fails to bind the port the first holds. rfind(prefix, 0) == 0 checks that the
// message starts with listen tcp :<port>: bind:, and port() stays 0 because no server was kept.
TEST(HttpServer, StartFailsOnATakenPort) {
  TestServer first;
  web::App second;
  Status s = second.Start(first.port());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      s.error().message().rfind("listen tcp :" + std::to_string(first.port()) + ": bind: ", 0), 0u)
      << s.error().message();
  EXPECT_EQ(second.port(), 0);
}

}  // namespace
}  // namespace tallyvane::web::testing
