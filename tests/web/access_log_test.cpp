// What one request leaves in the two logs, end to end through a socket.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/commit_hash.h"
#include "json_line.h"
#include "test_server.h"
#include "tests/logs/line_check.h"
#include "tests/support/http_client.h"

namespace tallyvane::web::testing {
namespace {

using tallyvane::testing::Client;
using tallyvane::testing::Exchange;
using tallyvane::testing::HaveIpv6Loopback;
using tallyvane::testing::Request;

// Every access line must carry exactly these member names in this order. OnlyLine and the
// concurrency test compare parsed keys to this vector, so a reordered or added member fails both.
const std::vector<std::string> kAccessKeys = {
    "time",   "id",    "remote_ip", "host",          "method",   "uri",      "user_agent",
    "status", "error", "latency",   "latency_human", "bytes_in", "bytes_out"};

// The one access-log line the server holds after one request.
JsonLine OnlyLine(const TestServer& server) {
  // EXPECT is used instead of ASSERT because gtest's ASSERT only works in functions returning
  // void. On failure the function returns an empty JsonLine, so the caller's own lookups then fail
  // visibly.
  std::vector<std::string> lines = server.AccessLines();
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty()) return {};
  std::optional<JsonLine> line = ParseJsonLine(lines.front());
  EXPECT_TRUE(line) << lines.front();
  if (!line) return {};
  EXPECT_EQ(line->keys, kAccessKeys);
  return *line;
}

TEST(AccessLog, VersionRequestGivesTheExactLine) {
  TestServer server;
  // The request is written raw so that the Host value is exactly "localhost:8", which the fixed
  // middle below must show.
  auto res = Exchange(server.port(), "GET /version HTTP/1.1\r\nHost: localhost:8\r\n\r\n");
  ASSERT_TRUE(res);
  std::vector<std::string> lines = server.AccessLines();
  ASSERT_EQ(lines.size(), 1u);
  std::string body_length = std::to_string(res->body.size());
  // The version body is expected to be 77 bytes. Its decimal length is what bytes_out must read at
  // the line's end.
  EXPECT_EQ(res->body.size(), 40 + 37u);
  bool time_ok = false;
  // The time member varies from run to run, so it is only checked for shape, and the text after it
  // is matched piece by piece.
  std::string_view rest = logs::AfterTimeMember(lines.front(), time_ok);
  ASSERT_TRUE(time_ok) << lines.front();
  constexpr std::string_view kMiddle =
      R"(,"id":"","remote_ip":"127.0.0.1","host":"localhost:8","method":"GET","uri":"/version",)"
      R"("user_agent":"","status":200,"error":"","latency":)";
  ASSERT_EQ(rest.substr(0, kMiddle.size()), kMiddle) << lines.front();
  rest.remove_prefix(kMiddle.size());
  // latency must be a run of digits with no leading zero. For example, "1532,..." gives
  // latency_digits 4. npos would mean the line ended inside the number.
  const std::size_t latency_digits = rest.find_first_not_of("0123456789");
  ASSERT_NE(latency_digits, std::string_view::npos);
  EXPECT_GT(latency_digits, 0u);
  EXPECT_NE(rest[0], '0') << lines.front();
  rest.remove_prefix(latency_digits);
  constexpr std::string_view kHuman = R"(,"latency_human":")";
  ASSERT_EQ(rest.substr(0, kHuman.size()), kHuman) << lines.front();
  rest.remove_prefix(kHuman.size());
  const std::size_t human_end = rest.find('"');
  ASSERT_NE(human_end, std::string_view::npos);
  const std::string_view human = rest.substr(0, human_end);
  // A human latency such as "1.532µs" splits at index 5 into the number "1.532" and the unit "µs",
  // which must be one of the four listed.
  const std::size_t unit = human.find_first_not_of("0123456789.");
  ASSERT_NE(unit, std::string_view::npos) << human;
  EXPECT_GT(unit, 0u) << human;
  EXPECT_TRUE(std::set<std::string_view>({"ns", "µs", "ms", "s"}).count(human.substr(unit)))
      << human;
  // bytes_in is 0 because the GET carried no body, and the line must end right after bytes_out
  // with "}\n".
  EXPECT_EQ(rest.substr(human_end),
            R"(","bytes_in":0,"bytes_out":)" + body_length + "}\n");
  EXPECT_TRUE(server.ErrorLines().empty());
}

TEST(AccessLog, ErrorAnswersRecordStatusErrorAndBodyBytes) {
  struct Case {
    std::string request;
    int status;
    std::string error;
    std::int64_t bytes_out;
  };
  // HEAD gets the same status and error as GET or POST would, but bytes_out is 0 because no body
  // is sent.
  const Case cases[] = {
      {Request("GET", "/nothing"), 404, "code=404, message=Not Found", 24},
      {Request("POST", "/"), 405, "code=405, message=Method Not Allowed", 33},
      {Request("HEAD", "/"), 405, "code=405, message=Method Not Allowed", 0},
      {Request("HEAD", "/nothing"), 404, "code=404, message=Not Found", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    TestServer server;
    // The flag is true only for HEAD requests, whose answers carry no body.
    ASSERT_TRUE(Exchange(server.port(), c.request, c.request.starts_with("HEAD")));
    JsonLine line = OnlyLine(server);
    // operator[] on these maps inserts 0 or "" for a missing member. The key check in OnlyLine is
    // what makes a zero here mean a real zero.
    EXPECT_EQ(line.numbers["status"], c.status);
    EXPECT_EQ(line.strings["error"], c.error);
    EXPECT_EQ(line.numbers["bytes_out"], c.bytes_out);
    EXPECT_TRUE(server.ErrorLines().empty());
  }
}

TEST(AccessLog, TakesRequestDetailsFromHeaders) {
  struct Case {
    std::string headers;
    std::string member, want;
  };
  // remote_ip comes from the first X-Forwarded-For entry, which ends at a comma or a space. When
  // that entry is empty, the whole value is kept. A lowercase header name still counts. With two
  // X-Forwarded-For headers, the first one wins.
  const Case cases[] = {
      {"X-Forwarded-For: 203.0.113.7, 10.0.0.1\r\n", "remote_ip", "203.0.113.7"},
      {"X-Forwarded-For: 203.0.113.7 10.0.0.1\r\n", "remote_ip", "203.0.113.7"},
      {"X-Forwarded-For: , 10.0.0.1\r\n", "remote_ip", ", 10.0.0.1"},
      {"x-real-ip: 198.51.100.3\r\n", "remote_ip", "198.51.100.3"},
      {"X-Forwarded-For: 192.0.2.1\r\nX-Forwarded-For: 192.0.2.2\r\n", "remote_ip", "192.0.2.1"},
      {"User-Agent: probe \"quoted\" \\ back\r\n", "user_agent", "probe \"quoted\" \\ back"},
      {"X-Request-ID: req-42\r\n", "id", "req-42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    TestServer server;
    ASSERT_TRUE(Exchange(server.port(), Request("GET", "/version", c.headers)));
    EXPECT_EQ(OnlyLine(server).strings[c.member], c.want);
  }

  TestServer server;
  // bytes_in counts the 5 body bytes. The uri keeps its query and percent escape undecoded.
  ASSERT_TRUE(Exchange(server.port(),
                       Request("POST", "/version?a=%41", "Content-Length: 5\r\n") + "hello"));
  JsonLine line = OnlyLine(server);
  EXPECT_EQ(line.numbers["bytes_in"], 5);
  EXPECT_EQ(line.strings["uri"], "/version?a=%41");
  EXPECT_EQ(line.strings["method"], "POST");
}

TEST(AccessLog, Ipv6PeerIsWrittenWithoutBrackets) {
  if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
  TestServer server;
  // The fourth argument connects from "::1", which must be logged without brackets.
  ASSERT_TRUE(Exchange(server.port(), Request("GET", "/version"), false, "::1"));
  EXPECT_EQ(OnlyLine(server).strings["remote_ip"], "::1");
}

// OPTIONS requests, with or without an Origin header, must leave nothing in either log.
TEST(AccessLog, PreflightsLeaveNoLine) {
  TestServer server;
  ASSERT_TRUE(Exchange(server.port(), Request("OPTIONS", "/")));
  ASSERT_TRUE(
      Exchange(server.port(), Request("OPTIONS", "/version", "Origin: https://a.example\r\n")));
  EXPECT_TRUE(server.AccessLines().empty());
  EXPECT_TRUE(server.ErrorLines().empty());
}

TEST(AccessLog, SealingFailureLogsTheErrorBeforeTheAccessLine) {
  TestServer::Options options;
  options.seal = [](const hostinfo::HostInfo&) -> Result<std::string> {
    return Error("cipher: message authentication failed");
  };
  // one_log sends both logs to one output, so ErrorLines shows which line came first.
  options.one_log = true;
  TestServer server(options);
  auto res = Exchange(server.port(), Request("GET", "/"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  // The client gets the generic message, never the sealing error's text.
  EXPECT_EQ(res->body, "{\"message\":\"Internal Server Error\"}\n");

  std::vector<std::string> lines = server.ErrorLines();  // both logs, in order
  ASSERT_EQ(lines.size(), 2u);
  std::optional<JsonLine> error = ParseJsonLine(lines[0]);
  ASSERT_TRUE(error) << lines[0];
  EXPECT_EQ(error->strings["level"], "ERROR");
  EXPECT_EQ(error->strings["prefix"], "web");
  EXPECT_EQ(error->strings["file"], "handlers.cpp");
  EXPECT_EQ(error->strings["message"], "cipher: message authentication failed");
  std::optional<JsonLine> access = ParseJsonLine(lines[1]);
  ASSERT_TRUE(access) << lines[1];
  EXPECT_EQ(access->numbers["status"], 500);
  EXPECT_EQ(access->strings["error"], "code=500, message=Internal Server Error");
}

TEST(AccessLog, FaultInHandlerIsReportedThenAnswered500) {
  TestServer::Options options;
  options.one_log = true;
  TestServer server(options);
  auto res = Exchange(server.port(), Request("GET", "/fault"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, "{\"message\":\"Internal Server Error\"}\n");

  std::vector<std::string> lines = server.ErrorLines();
  ASSERT_EQ(lines.size(), 2u);
  // The recovery report has level "-" and names recover.cpp. Its message starts with the fault
  // text and a space, and ends with an escaped line feed.
  EXPECT_NE(lines[0].find(R"("level":"-","prefix":"web","file":"recover.cpp")"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(R"("message":"[PANIC RECOVER] boom )"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\\n\"}\n")) << lines[0];
  std::optional<JsonLine> access = ParseJsonLine(lines[1]);
  ASSERT_TRUE(access) << lines[1];
  EXPECT_EQ(access->numbers["status"], 500);
  // Unlike the sealing failure, a recovered fault leaves the access line's error empty.
  EXPECT_EQ(access->strings["error"], "");

  // A fault after the answer was made leaves that answer as it was.
  TestServer late;
  // The handler's 202 answer stands even though it faults afterwards. Default options keep the
  // logs apart, so ErrorLines holds only the single report.
  auto answered = Exchange(late.port(), Request("GET", "/answer-then-fault"));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 202);
  EXPECT_EQ(answered->body, "\"accepted\"\n");
  EXPECT_EQ(OnlyLine(late).numbers["status"], 202);
  ASSERT_EQ(late.ErrorLines().size(), 1u);
}

// An access-log output that faults, so the outer recovery layer has
// something to catch.
class ThrowingOutput : public logs::Output {
 public:
  // Every write throws, so the exception escapes the access logger into the outer recovery layer.
  Status Write(std::string_view) override { throw std::runtime_error("disk on fire"); }
};

TEST(AccessLog, FaultCaughtByTheOuterLayerLeavesNoAccessLine) {
  ThrowingOutput access;
  TestServer::Options options;
  options.access_output = &access;
  TestServer server(options);
  auto res = Exchange(server.port(), Request("GET", "/nothing"));
  ASSERT_TRUE(res);
  // Only the recovery report appears, because the throwing output never stores a line.
  EXPECT_EQ(res->status, 404);  // answered before the line was written
  std::vector<std::string> errors = server.ErrorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("[PANIC RECOVER] disk on fire "), std::string::npos);
}

TEST(AccessLog, FailedAccessWriteIsNotAnsweredAgain) {
  logs::MemoryOutput access;
  access.FailWrites("write accesslog.log: no space left on device");
  TestServer::Options options;
  options.access_output = &access;
  TestServer server(options);
  Client client("127.0.0.1", server.port());
  // Two requests are pipelined on one connection. If a failed access write caused a second answer,
  // the second Read would see a mismatched Content-Length or status.
  client.Send(Request("GET", "/version") + Request("GET", "/version"));
  for (int i = 0; i < 2; ++i) {
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->Header("Content-Length"), std::to_string(res->body.size()));
  }
  // A failed access write is not reported in the error log.
  EXPECT_TRUE(server.ErrorLines().empty());
}

TEST(AccessLog, ConcurrentRequestsLeaveOneWholeLineEach) {
  TestServer server;
  // 64 connections × 40 requests = 2560 lines expected.
  constexpr int kConnections = 64;
  constexpr int kRequestsEach = 40;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&, c] {
      Client client("127.0.0.1", server.port());
      for (int r = 0; r < kRequestsEach; ++r) {
        // The c and r query values make every uri unique, so the set at the end matches the line
        // count only if no line was lost, duplicated or torn.
        client.Send(Request("GET", "/version?c=" + std::to_string(c) + "&r=" + std::to_string(r)));
        if (auto res = client.Read(); res && res->status == 200) ++answered;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered.load(), kConnections * kRequestsEach);

  std::vector<std::string> lines = server.AccessLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kConnections * kRequestsEach));
  std::set<std::string> uris;
  for (const std::string& text : lines) {
    std::optional<JsonLine> line = ParseJsonLine(text);
    ASSERT_TRUE(line) << text;
    EXPECT_EQ(line->keys, kAccessKeys);
    EXPECT_EQ(line->numbers["status"], 200);
    uris.insert(line->strings["uri"]);
  }
  // Torn or interleaved lines would already have failed ParseJsonLine above.
  EXPECT_EQ(uris.size(), lines.size());
}

}  // namespace
}  // namespace tallyvane::web::testing
