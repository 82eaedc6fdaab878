/*
 * Checks ParseHostList, which splits host list text into HostEntry values (text, host, port and
 * line) plus separate lists of malformed and repeated lines, and IsIpv6Address. The cases cover
 * the default port 18080, a message for each kind of bad line, skipping comments and blank lines,
 * finding repeated hosts, reading UTF-16 or a byte order mark, and the IPv6 address grammar.
 */
#include "cmd/envelope-open/host_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::envelope_open {
namespace {

TEST(HostList, ReadsNamesAddressesAndPorts) {
  struct Case {
    std::string line, text, host;
    std::uint16_t port;
  };
  // text keeps the line without surrounding whitespace or a trailing comment, host drops the
  // brackets, and a missing port becomes 18080. A trailing dot and an IPv6 zone are kept.
  const Case cases[] = {
      {"web1", "web1", "web1", 18080},
      {"  web1.example.com:8080\t# rack 3\r", "web1.example.com:8080", "web1.example.com", 8080},
      {"WEB-2_b.example.com.", "WEB-2_b.example.com.", "WEB-2_b.example.com.", 18080},
      {"192.0.2.7:1", "192.0.2.7:1", "192.0.2.7", 1},
      {"[2001:db8::7]", "[2001:db8::7]", "2001:db8::7", 18080},
      {"[fe80::1%eth0]:65535", "[fe80::1%eth0]:65535", "fe80::1%eth0", 65535},
      {"[::ffff:192.0.2.1]:80", "[::ffff:192.0.2.1]:80", "::ffff:192.0.2.1", 80},
  };
  for (const Case& c : cases) {
    const HostList list = ParseHostList(c.line);
    ASSERT_EQ(list.hosts.size(), 1u) << c.line;
    EXPECT_EQ(list.hosts[0].text, c.text);
    EXPECT_EQ(list.hosts[0].host, c.host);
    EXPECT_EQ(list.hosts[0].port, c.port);
    EXPECT_TRUE(list.malformed.empty());
  }
}

TEST(HostList, NamesWhatIsWrongWithALine) {
  // A port too large for any integer still reads as out of range, not invalid. A label of 64
  // characters is refused. A control character is escaped in the message, and a URL gets a
  // suggestion of the host text alone.
  const std::pair<std::string, std::string> cases[] = {
      {"web1:", "invalid port \"\""},
      {"web1:80a", "invalid port \"80a\""},
      {"web1:+80", "invalid port \"+80\""},
      {"web1:0", "port 0 is out of range (1 to 65535)"},
      {"web1:65536", "port 65536 is out of range (1 to 65535)"},
      {"web1:99999999999", "port 99999999999 is out of range (1 to 65535)"},
      {"2001:db8::1", "an IPv6 address goes in brackets: [2001:db8::1] or [2001:db8::1]:18080"},
      {"[2001:db8::1", "missing \"]\" after the IPv6 address"},
      {"[web1]:80", "\"[web1]\" is not an IPv6 address"},
      {"[::1]80", "unexpected text after \"]\": \"80\""},
      {"we b1", "invalid host name \"we b1\""},
      {"-web1", "invalid host name \"-web1\""},
      {"web1..example", "invalid host name \"web1..example\""},
      {":80", "invalid host name \"\""},
      {"w\xc3\xa9"
       "b",
       "invalid host name \"w\xc3\xa9"
       "b\""},
      {"web\x1b[2J", "invalid host name \"web\\x1b[2J\""},
      {std::string(64, 'a') + ".example",
       "invalid host name \"" + std::string(64, 'a') + ".example\""},
      {"http://web1:8080/", "\"http://web1:8080/\" is a URL; write the host alone: \"web1:8080\""},
  };
  for (const auto& [line, message] : cases) {
    const HostList list = ParseHostList("ok1\n" + line + "\nok2\n");
    ASSERT_EQ(list.malformed.size(), 1u) << line;
    EXPECT_EQ(list.malformed[0].line, 2u);
    EXPECT_EQ(list.malformed[0].message, message);
    EXPECT_EQ(list.hosts.size(), 2u);
  }
}

TEST(HostList, SkipsCommentsAndBlankLinesAndChecksARepeatedHostOnce) {
  // Repeats are found by ignoring case and a trailing dot on names, by treating the default port
  // and an explicit 18080 as equal, and by ignoring case in IPv6. The first occurrence is kept,
  // and each later one refers back to its line. web1:8080 differs by port and is kept. Line
  // numbers count comment and blank lines.
  const HostList list = ParseHostList(
      "# fleet\r\n\r\nweb1\r\n   \n[2001:DB8::7]:18080\nWEB1:18080  # again\nweb1.:18080\n"
      "web1:8080\n[2001:db8::7]\n#web3\nweb2");
  std::vector<std::pair<std::string, std::size_t>> hosts;
  for (const HostEntry& entry : list.hosts) hosts.emplace_back(entry.text, entry.line);
  EXPECT_EQ(hosts, (std::vector<std::pair<std::string, std::size_t>>{
                       {"web1", 3}, {"[2001:DB8::7]:18080", 5}, {"web1:8080", 8}, {"web2", 11}}));
  std::vector<std::pair<std::size_t, std::string>> repeated;
  for (const HostListProblem& p : list.repeated) repeated.emplace_back(p.line, p.message);
  EXPECT_EQ(repeated, (std::vector<std::pair<std::size_t, std::string>>{
                          {6, "WEB1:18080 is listed on line 3 already"},
                          {7, "web1.:18080 is listed on line 3 already"},
                          {9, "[2001:db8::7] is listed on line 5 already"}}));
  EXPECT_TRUE(list.malformed.empty());
}

// Windows tools write text files as UTF-16 or with a UTF-8 byte order mark.
TEST(HostList, ReadsUtf16AndSkipsAByteOrderMark) {
  // The lengths are given explicitly because the bytes contain NULs; the leading two bytes choose
  // the byte order.
  const std::string utf16le("\xFF\xFEw\0e\0b\0\x31\0\r\0\n\0[\0:\0:\0\x31\0]\0", 24);
  const std::string utf16be("\xFE\xFF\0w\0e\0b\0\x31\0\r\0\n\0[\0:\0:\0\x31\0]", 24);
  for (const std::string& content : {utf16le, utf16be, std::string("\xEF\xBB\xBFweb1\r\n[::1]")}) {
    const HostList list = ParseHostList(content);
    ASSERT_EQ(list.hosts.size(), 2u);
    EXPECT_EQ(list.hosts[0].host, "web1");
    EXPECT_EQ(list.hosts[1].host, "::1");
  }
  // A character outside host names, and a lone surrogate, in UTF-16.
  const HostList odd = ParseHostList(std::string("\xFF\xFEw\0\xE9\0\n\0\x00\xD8x\0", 12));
  ASSERT_EQ(odd.malformed.size(), 2u);
  EXPECT_EQ(odd.malformed[0].message, "invalid host name \"w\xC3\xA9\"");
  EXPECT_EQ(odd.malformed[1].message, "invalid host name \"\xEF\xBF\xBDx\"");
}

TEST(HostList, KnowsIpv6Addresses) {
  // An IPv6 address has at most one "::", eight groups without it, and up to four hex digits per
  // group. An IPv4 tail may stand only for the last two groups and needs valid octets. A zone
  // after % must be non-empty and hold no space. A plain IPv4 address is not IPv6.
  for (const char* good : {"::", "::1", "1::", "2001:db8::7", "2001:0db8:0:0:0:0:0:7",
                           "1:2:3:4:5:6:7::", "::1:2:3:4:5:6:7", "::ffff:192.0.2.1",
                           "1:2:3:4:5:6:192.0.2.1", "fe80::1%eth0", "fe80::1%3"}) {
    EXPECT_TRUE(IsIpv6Address(good)) << good;
  }
  for (const char* bad :
       {"", ":", ":::", "1", "1:2", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1::2::3",
        "12345::", "g::", "::1:2:3:4:5:6:7:8", "1:::2", ":1::", "::192.0.2.256", "::192.0.2",
        "1:2:3:4:5:6:7:192.0.2.1", "fe80::1%", "fe80::1%eth 0", "192.0.2.1"}) {
    EXPECT_FALSE(IsIpv6Address(bad)) << bad;
  }
}

}  // namespace
}  // namespace tallyvane::envelope_open
