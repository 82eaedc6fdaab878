/*
 * Parses the text of a host list into HostEntry values. ParseHostList turns UTF-16 with a byte
 * order mark into UTF-8 and drops a UTF-8 byte order mark, then splits on LF, cuts each line at
 * '#' and trims blanks. ParseHostLine sends a line starting with '[' to ParseBracketed and any
 * other to ParseNamed, which check the syntax with the small validators above them and read an
 * optional port. Failing lines go to malformed, lines repeating an earlier host and port go to
 * repeated, and the rest become hosts.
 */
#include "cmd/envelope-open/host_list.h"

#include <charconv>
#include <unordered_map>

#include "common/error.h"
#include "common/hex.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tallyvane::envelope_open {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// '\r' counts as a blank so CR LF line ends vanish; '\n' is not one because lines are already
// split on it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// 1 to 4 hex digits.
bool IsHexGroup(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

// Colon-separated hex groups, or nothing; counts them into `groups`.
bool CountHexGroups(std::string_view s, std::size_t& groups) {
  groups = 0;
  if (s.empty()) return true;
  // A trailing or doubled colon leaves an empty group and fails: "db8:0:1" counts 3 groups, "db8:"
  // fails.
  for (std::size_t start = 0;;) {
    const std::size_t colon = s.find(':', start);
    if (!IsHexGroup(s.substr(start, colon - start))) return false;
    ++groups;
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

bool IsIpv4Address(std::string_view s) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s.front() != '.') return false;
      s.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    const std::size_t digits = static_cast<std::size_t>(end - s.data());
    // More than three digits fail even with leading zeros, so "0001" is rejected while "010"
    // passes as 10; from_chars fails on an empty part before front() is read.
    if (ec != std::errc() || digits > 3 || value > 255 || !IsDigit(s.front())) return false;
    s.remove_prefix(digits);
  }
  return s.empty();
}

bool IsZone(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool IsHostName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);  // fully qualified
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      // name[i - label] is the label's first character, so no label may start with '-'; an empty
      // label means a leading dot or two dots in a row.
      if (label == 0 || label > 63 || name[i - label] == '-') return false;
      label = 0;
      continue;
    }
    const char c = name[i];
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '_') return false;
    ++label;
  }
  return true;
}

Result<std::uint16_t> ParsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text the number does not fill is a syntax error, a number outside 1 to 65535 a range error:
  // "80a" is an invalid port, "0" and "70000" are out of range.
  if (text.empty() || !IsDigit(text.front()) || end != text.data() + text.size()) {
    return Error("invalid port " + text::Quote(text));
  }
  if (ec != std::errc() || value < 1 || value > 65535) {
    return Error("port " + std::string(text) + " is out of range (1 to 65535)");
  }
  return static_cast<std::uint16_t>(value);
}

// "[address]" or "[address]:port".
Result<HostEntry> ParseBracketed(std::string_view text) {
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return Error("missing \"]\" after the IPv6 address");
  HostEntry entry;
  entry.host = std::string(text.substr(1, close - 1));
  if (!IsIpv6Address(entry.host)) {
    return Error(text::Quote(text.substr(0, close + 1)) + " is not an IPv6 address");
  }
  const std::string_view rest = text.substr(close + 1);
  if (!rest.empty()) {
    if (rest.front() != ':') return Error("unexpected text after \"]\": " + text::Quote(rest));
    Result<std::uint16_t> port = ParsePort(rest.substr(1));
    if (!port) return port.error();
    entry.port = *port;
  }
  return entry;
}

// "name" or "name:port".
Result<HostEntry> ParseNamed(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Two or more colons can only be an IPv6 address without brackets, so the message shows the
  // bracketed form.
  if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
    return Error("an IPv6 address goes in brackets: [2001:db8::1] or [2001:db8::1]:18080");
  }
  HostEntry entry;
  const std::string_view name = text.substr(0, colon);
  if (!IsHostName(name)) return Error("invalid host name " + text::Quote(name));
  entry.host = std::string(name);
  if (colon != std::string_view::npos) {
    Result<std::uint16_t> port = ParsePort(text.substr(colon + 1));
    if (!port) return port.error();
    entry.port = *port;
  }
  return entry;
}

Result<HostEntry> ParseHostLine(std::string_view text) {
  if (const std::size_t scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view rest = text.substr(scheme_end + 3);
    return Error(text::Quote(text) +
                 " is a URL; write the host alone: " + text::Quote(rest.substr(0, rest.find('/'))));
  }
  return text.front() == '[' ? ParseBracketed(text) : ParseNamed(text);
}

// UTF-16 text (after its byte order mark) as UTF-8; a lone surrogate
// becomes U+FFFD, which then fails as any other character not allowed.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  char32_t high = 0;  // a leading surrogate waiting for its pair
  // An odd last byte is dropped, since i + 1 must still lie inside the text.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unit = big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
      // A pair combines into one code point: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      text::AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
      continue;
    }
    if (high != 0) text::AppendUtf8(out, text::kReplacementCharacter);
    high = unit >= 0xD800 && unit <= 0xDBFF ? unit : 0;
    if (high == 0) text::AppendUtf8(out, unit);
  }
  if (high != 0) text::AppendUtf8(out, text::kReplacementCharacter);
  return out;
}

}  // namespace

bool IsIpv6Address(std::string_view text) {
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    if (!IsZone(text.substr(percent + 1))) return false;
    text = text.substr(0, percent);
  }
  std::size_t groups = 0;  // 16-bit groups written out
  const std::size_t last_colon = text.rfind(':');
  if (last_colon == std::string_view::npos) return false;
  if (text.find('.', last_colon) != std::string_view::npos) {  // ends in IPv4 form
    if (!IsIpv4Address(text.substr(last_colon + 1))) return false;
    groups += 2;
    const bool compressed_end = last_colon > 0 && text[last_colon - 1] == ':';
    text = text.substr(0, compressed_end ? last_colon + 1 : last_colon);
  }
  // Without "::" all eight groups must be written; "::" stands for one group or more, so at most
  // seven may surround it. A second "::" falls in the right part and fails there as an empty
  // group.
  const std::size_t gap = text.find("::");
  std::size_t left = 0;
  std::size_t right = 0;
  if (gap == std::string_view::npos) {
    return CountHexGroups(text, left) && groups + left == 8;
  }
  return CountHexGroups(text.substr(0, gap), left) && CountHexGroups(text.substr(gap + 2), right) &&
         groups + left + right <= 7;
}

HostList ParseHostList(std::string_view content) {
  std::string decoded;
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF")) {
    // FF FE marks little-endian and FE FF big-endian UTF-16; decoded lives to the end because
    // content views it from here on.
    decoded = Utf16ToUtf8(content.substr(2), /*big_endian=*/content[0] == '\xFE');
    content = decoded;
  } else if (content.starts_with("\xEF\xBB\xBF")) {
    content.remove_prefix(3);
  }
  HostList list;
  std::unordered_map<std::string, std::size_t> first_line;  // "host port" -> line
  std::size_t line_number = 0;
  // The <= also handles a last line without LF; a trailing LF yields one more empty line, which is
  // skipped. Blank and comment lines are counted too, so line numbers match an editor's.
  for (std::size_t start = 0; start <= content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    ++line_number;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    Result<HostEntry> entry = ParseHostLine(line);
    if (!entry) {
      list.malformed.push_back({line_number, entry.error().message()});
      continue;
    }
    // The key ignores letter case and a trailing dot but includes the port: "WEB1." and
    // "web1:18080" are one host, "web1:8080" another.
    std::string key = Lower(entry->host);
    if (!key.empty() && key.back() == '.') key.pop_back();
    key += ' ' + std::to_string(entry->port);
    const auto [seen, inserted] = first_line.emplace(std::move(key), line_number);
    if (!inserted) {
      list.repeated.push_back({line_number, std::string(line) + " is listed on line " +
                                                std::to_string(seen->second) + " already"});
      continue;
    }
    entry->text = std::string(line);
    entry->line = line_number;
    list.hosts.push_back(std::move(*entry));
  }
  return list;
}

}  // namespace tallyvane::envelope_open
