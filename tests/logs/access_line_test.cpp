/*
 * Checks AppendAccessLine. It writes one JSON object per request, ended by a newline: a leading
 * time member, checked and stripped by AfterTimeMember, then twelve members in fixed order with
 * bare numbers for status, latency and byte counts. Most string members escape only quotes,
 * backslashes and control bytes, while the error member uses the json writer's escaping.
 * Boost.JSON parses a line built from hostile input to confirm it stays one object of 13 members.
 * ClientAddress picks the client address from X-Forwarded-For, then X-Real-IP, then the peer.
 */
#include "logs/access_line.h"

#include <gtest/gtest.h>

#include <boost/json/src.hpp>  // header-only Boost.JSON, compiled into this test alone
#include <string>

#include "tests/logs/line_check.h"

namespace tallyvane::logs {
namespace {

using namespace std::chrono_literals;

std::string Line(const AccessEntry& e) {
  std::string out;
  AppendAccessLine(out, e);
  return out;
}

// The line without its leading time member, which must have the time stamp shape.
std::string AfterTime(const std::string& line) {
  // On a malformed time member the helper returns a marker holding the whole line, so EXPECT_EQ
  // shows what was written.
  bool ok;
  const std::string_view rest = AfterTimeMember(line, ok);
  return ok ? std::string(rest) : "<no time: " + line + ">";
}

TEST(AccessLine, MembersInOrderWithBareNumbers) {
  AccessEntry e;
  e.remote_ip = "192.0.2.10";
  e.host = "localhost:18080";
  e.method = "GET";
  e.uri = "/version?x=%20y";
  e.user_agent = "curl/8.0";
  e.status = 200;
  // latency is written as whole nanoseconds, 1503217, beside the human form "1.503217ms". The
  // second entry's 20100 ns becomes "20.1" followed by the micro sign's UTF-8 bytes. Empty id and
  // error are still written as "".
  e.latency = 1503217ns;
  e.bytes_out = 68;
  EXPECT_EQ(AfterTime(Line(e)),
            R"(,"id":"","remote_ip":"192.0.2.10","host":"localhost:18080","method":"GET",)"
            R"("uri":"/version?x=%20y","user_agent":"curl/8.0","status":200,"error":"",)"
            R"("latency":1503217,"latency_human":"1.503217ms","bytes_in":0,"bytes_out":68})"
            "\n");

  e.id = "req-7";
  e.status = 404;
  e.error = "code=404, message=Not Found";
  e.latency = 20100ns;
  e.bytes_in = 12;
  e.bytes_out = 24;
  EXPECT_EQ(AfterTime(Line(e)),
            R"(,"id":"req-7","remote_ip":"192.0.2.10","host":"localhost:18080","method":"GET",)"
            R"("uri":"/version?x=%20y","user_agent":"curl/8.0","status":404,)"
            R"("error":"code=404, message=Not Found","latency":20100,)"
            "\"latency_human\":\"20.1\xc2\xb5s\",\"bytes_in\":12,\"bytes_out\":24}\n");
}

TEST(AccessLine, StringMembersKeepAllButQuotesBackslashesAndControls) {
  AccessEntry e;
  e.user_agent = "say \"hi\" C:\\dir <b>&amp; \xe2\x80\xa8 caf\xc3\xa9\n\r\t\x01\x1f\x7f";
  e.host = "bad\xffutf8";
  const std::string line = Line(e);
  EXPECT_NE(line.find(std::string("\"user_agent\":\"say \\\"hi\\\" C:\\\\dir <b>&amp; \xe2\x80\xa8 "
                                  "caf\xc3\xa9\\n\\r\\t\\u0001\\u001f\x7f\"")),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("\"host\":\"bad\xffutf8\""), std::string::npos) << line;
}

TEST(AccessLine, ErrorMemberUsesTheJsonWriterEscaping) {
  AccessEntry e;
  e.error = "code=500, message=<Internal> & \"more\"";
  EXPECT_NE(Line(e).find(R"("error":"code=500, message=\u003cInternal\u003e \u0026 \"more\"")"),
            std::string::npos);
}

TEST(AccessLine, HostileHeadersStillGiveOneJsonObject) {
  AccessEntry e;
  e.id = "a\"b";
  e.user_agent = "Mozilla/5.0 \"quoted\" back\\slash\\\" \n{\"injected\":1}";
  e.uri = "/?q=\"";
  e.error = "x\"y\\";
  e.status = 500;
  e.latency = 3s;
  const std::string line = Line(e);
  // Both checks together mean the newline in user_agent was escaped and the line ends with its one
  // terminator.
  ASSERT_EQ(line.back(), '\n');
  ASSERT_EQ(line.find('\n'), line.size() - 1);

  boost::json::object o = boost::json::parse(line).as_object();
  ASSERT_EQ(o.size(), 13u);
  EXPECT_EQ(o.at("id").as_string(), e.id);
  EXPECT_EQ(o.at("user_agent").as_string(), e.user_agent);
  EXPECT_EQ(o.at("uri").as_string(), e.uri);
  EXPECT_EQ(o.at("error").as_string(), e.error);
  EXPECT_EQ(o.at("status").as_int64(), 500);
  // 3s is stored as 3'000'000'000 nanoseconds and printed in human form as just "3s".
  EXPECT_EQ(o.at("latency").as_int64(), 3'000'000'000);
  EXPECT_EQ(o.at("latency_human").as_string(), "3s");
}

TEST(ClientAddress, FirstRuleThatGivesAValue) {
  struct Case {
    std::string_view xff, real_ip, peer, want;
  };
  const Case cases[] = {
      {"203.0.113.7, 10.0.0.1", "198.51.100.1", "127.0.0.1", "203.0.113.7"},
      {"203.0.113.7,10.0.0.1", "", "127.0.0.1", "203.0.113.7"},
      {"203.0.113.7 10.0.0.1", "", "127.0.0.1", "203.0.113.7"},
      {"203.0.113.7", "", "127.0.0.1", "203.0.113.7"},
      {", 203.0.113.7", "", "127.0.0.1", ", 203.0.113.7"},  // separator first: whole value
      {" 203.0.113.7,x", "", "127.0.0.1", " 203.0.113.7,x"},
      {"", "198.51.100.1", "127.0.0.1", "198.51.100.1"},
      {"", "198.51.100.1, 10.0.0.1", "127.0.0.1", "198.51.100.1, 10.0.0.1"},  // taken whole
      {"", "", "::1", "::1"},
      {"", "", "192.0.2.10", "192.0.2.10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientAddress(c.xff, c.real_ip, c.peer), c.want)
        << "X-Forwarded-For: " << c.xff << ", X-Real-IP: " << c.real_ip;
  }
}

}  // namespace
}  // namespace tallyvane::logs
