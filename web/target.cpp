/*
 * Takes request targets apart and percent-decodes them. ParseTarget splits off an absolute
 * target's authority and the query, then decodes the path. It re-encodes the decoded path with
 * EscapePath to decide whether the decoded form may stand for what was sent. QueryParam walks the
 * '&'-separated pairs, decoding each key and value with PercentDecode.
 */
#include "web/target.h"

#include "common/hex.h"

namespace tallyvane::web {
namespace {

bool KeptInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Splits "scheme://authority/path?query" into authority and the rest.
bool SplitAbsolute(std::string_view target, std::string_view& authority, std::string_view& rest) {
  std::size_t scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  for (char c : target.substr(0, scheme_end)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  std::string_view after = target.substr(scheme_end + 3);
  std::size_t end = after.find_first_of("/?");
  authority = after.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : after.substr(end);
  return true;
}

}  // namespace

Result<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two characters must follow '%', so a trailing "%4" fails. substr(i, 3) clamps at the end
      // of the text, so the error shows only what is there.
      int byte = i + 2 < text.size() ? HexByte(text[i + 1], text[i + 2]) : -1;
      if (byte < 0) {
        return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      }
      out.push_back(static_cast<char>(byte));
      // Skips the two hex digits just consumed.
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string EscapePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (KeptInPath(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble, then low. A blank (0x20) becomes "%20", and byte 0xE9 becomes "%E9".
      out.push_back(kUpperHexDigits[c >> 4]);
      out.push_back(kUpperHexDigits[c & 15]);
    }
  }
  return out;
}

Result<Target> ParseTarget(std::string_view target) {
  Target t;
  std::string_view rest = target;
  if (target == "*") {
    t.path = "*";
    return t;
  }
  if (target.empty() || target.front() != '/') {
    std::string_view authority;
    if (!SplitAbsolute(target, authority, rest)) return Error("invalid request target");
    t.host = std::string(authority);
  }
  std::size_t q = rest.find('?');
  std::string_view raw_path = rest.substr(0, q);
  if (q != std::string_view::npos) t.query = std::string(rest.substr(q + 1));
  Result<std::string> decoded = PercentDecode(raw_path, /*plus_is_space=*/false);
  if (!decoded) return std::move(decoded).error();
  // "/caf%C3%A9" decodes to bytes that EscapePath turns back into the same text, so the decoded
  // path is kept. "/%76ersion" decodes to "/version", which re-encodes as "/version", not the raw
  // text, so the raw path is kept.
  t.path = EscapePath(*decoded) == raw_path ? std::move(*decoded) : std::string(raw_path);
  if (t.path.empty()) t.path = "/";  // an absolute target without a path
  return t;
}

std::optional<std::string> QueryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs, from "&&" or a trailing '&', are skipped.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    Result<std::string> key = PercentDecode(pair.substr(0, eq), /*plus_is_space=*/true);
    // A key with a bad escape never matches. A matching key without '=' gives an empty value.
    if (!key || *key != name) continue;
    if (eq == std::string_view::npos) return std::string();
    Result<std::string> value = PercentDecode(pair.substr(eq + 1), /*plus_is_space=*/true);
    // If a matching pair's value has a bad escape, that pair is passed over and a later pair with
    // the same name may still match.
    if (value) return std::move(*value);
  }
  return std::nullopt;
}

}  // namespace tallyvane::web
