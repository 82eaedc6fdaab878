// The host list of a fleet check: one host a line.
//
//   web1                    port 18080
//   web1.example.com:8080
//   192.0.2.7:18080
//   [2001:db8::7]           an IPv6 address, in brackets; port 18080
//   [fe80::1%eth0]:18080    with a zone
//   # a comment; so is everything after '#' on a line. Blank lines are skipped.
//
//   HostList list = ParseHostList(text);
//   for (const HostListProblem& p : list.malformed) ...  // "line 4: invalid port \"80a\""
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane::envelope_open {

inline constexpr std::uint16_t kDefaultPort = 18080;

struct HostEntry {
  std::string text;  // as written, without blanks and comment: the name every report uses
  std::string host;  // the name or address to connect to, without brackets
  std::uint16_t port = kDefaultPort;
  std::size_t line = 0;  // 1-based
};

struct HostListProblem {
  std::size_t line = 0;
  std::string message;
};

struct HostList {
  std::vector<HostEntry> hosts;  // in list order, each host once
  // Lines naming a host (same name or address, letter case aside, and port)
  // that an earlier line names already; such a host is checked once.
  std::vector<HostListProblem> repeated;
  // Lines that name no host; a list with any of them is not checked.
  std::vector<HostListProblem> malformed;
};

// `content` is UTF-8 (ASCII, in practice), or UTF-16 when it starts with a
// byte order mark, as Windows tools often write text files; a UTF-8 byte
// order mark is skipped too. Lines end in LF or CR LF.
HostList ParseHostList(std::string_view content);

// True for an IPv6 address in text form (RFC 4291, section 2.2), optionally
// followed by '%' and a zone (interface name or number).
bool IsIpv6Address(std::string_view text);

}  // namespace tallyvane::envelope_open
