// The connection code driven by bytes in memory, as a fuzz target drives it.
#include "web/memory_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "api.h"
#include "test_server.h"
#include "web/app.h"

namespace tallyvane::web::testing {
namespace {

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one past each match, so overlapping matches count. For example, "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The service's App, not started: ServeBytes drives it.
struct Service {
  // access is declared before app, so it is constructed first and outlives the app that writes
  // access lines to it.
  Service() { InstallApi(app, SealWith(TestSettings()), access); }
  logs::MemoryOutput access;
  App app;
};

TEST(ServeBytes, AnswersPipelinedRequestsThenRefusesGarbage) {
  Service service;
  // Three requests and then garbage are sent in one buffer. Each request is answered in order, and
  // the garbage gets a 400.
  std::string out = ServeBytes(service.app,
                               "GET /version HTTP/1.1\r\nHost: a\r\n\r\n"
                               "HEAD /version HTTP/1.1\r\nHost: a\r\n\r\n"
                               "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc"
                               "\x01\x02 nonsense\r\n\r\n");
  EXPECT_EQ(out.find("HTTP/1.1 200 OK\r\n"), 0u) << out;
  EXPECT_EQ(CountOf(out, "HTTP/1.1 405 Method Not Allowed\r\n"), 1) << out;
  EXPECT_EQ(CountOf(out, "HTTP/1.1 404 Not Found\r\n"), 1) << out;
  EXPECT_EQ(CountOf(out, "HTTP/1.1 400 Bad Request\r\n"), 1) << out;
  // The three requests leave three access lines, and the refused garbage leaves none.
  EXPECT_EQ(SplitLines(service.access.contents()).size(), 3u);
  // ServeBytes gives the in-memory connection the peer address 192.0.2.1.
  EXPECT_NE(service.access.contents().find(R"("remote_ip":"192.0.2.1")"), std::string::npos);
}

TEST(ServeBytes, SurvivesTruncatedAndEmptyInput) {
  Service service;
  // Empty input and a header cut off mid-field produce no output at all.
  EXPECT_EQ(ServeBytes(service.app, ""), "");
  EXPECT_EQ(ServeBytes(service.app, "GET /version HTTP/1.1\r\nHost: a\r\nX-Half"), "");
  // A body shorter than its Content-Length still gets the GET answered first.
  EXPECT_EQ(
      ServeBytes(service.app, "GET /version HTTP/1.1\r\nHost: a\r\nContent-Length: 9\r\n\r\nabc")
          .find("HTTP/1.1 200 OK"),
      0u);
}

}  // namespace
}  // namespace tallyvane::web::testing
