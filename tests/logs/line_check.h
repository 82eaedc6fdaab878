// Test helper: checks the time stamp member that opens every log line.
#pragma once

#include <string_view>

namespace tallyvane::logs {

// If `line` starts with {"time":"<time stamp>" (RFC 3339; a fraction of one
// to nine digits not ending in 0, or none; Z or +hh:mm / -hh:mm), sets `ok`
// and returns the rest of the line after the closing quote.
inline std::string_view AfterTimeMember(std::string_view line, bool& ok) {
  constexpr std::string_view kOpen = R"({"time":")";
  ok = false;
  if (line.substr(0, kOpen.size()) != kOpen) return {};
  std::string_view s = line.substr(kOpen.size());
  char last = 0;
  auto digits = [&](std::size_t n) {
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    last = s[n - 1];
    s.remove_prefix(n);
    return true;
  };
  auto literal = [&s](char c) {
    if (s.empty() || s[0] != c) return false;
    s.remove_prefix(1);
    return true;
  };
  if (!(digits(4) && literal('-') && digits(2) && literal('-') && digits(2) && literal('T') &&
        digits(2) && literal(':') && digits(2) && literal(':') && digits(2))) {
    return {};
  }
  if (literal('.')) {
    int n = 0;
    while (digits(1)) ++n;
    if (n == 0 || n > 9 || last == '0') return {};
  }
  if (!literal('Z') &&
      !((literal('+') || literal('-')) && digits(2) && literal(':') && digits(2))) {
    return {};
  }
  if (!literal('"')) return {};
  ok = true;
  return s;
}

}  // namespace tallyvane::logs
