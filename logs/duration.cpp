#include "logs/duration.h"

#include <cstdint>
#include <string_view>

namespace tallyvane::logs {
namespace {

// Hand-written: the exact text (unit choice, trimmed decimals) is fixed by
// the log format; no formatting library produces it.
//
// Both helpers fill `buf` from the end at `*pos`, as the text is built
// from the smallest unit up.

// Writes the lowest `digits` decimal digits of `value` as a fraction, without
// trailing zeros (and without the point when all are zero); returns value
// with those digits removed.
std::uint64_t PutFraction(char* buf, int* pos, std::uint64_t value, int digits) {
  bool printed = false;
  for (int i = 0; i < digits; ++i) {
    const char digit = static_cast<char>('0' + value % 10);
    printed = printed || digit != '0';
    if (printed) buf[--*pos] = digit;
    value /= 10;
  }
  if (printed) buf[--*pos] = '.';
  return value;
}

void PutInt(char* buf, int* pos, std::uint64_t value) {
  do {
    buf[--*pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
}

void PutText(char* buf, int* pos, std::string_view text) {
  for (auto it = text.rbegin(); it != text.rend(); ++it) buf[--*pos] = *it;
}

}  // namespace

void AppendDuration(std::string& out, std::chrono::nanoseconds d) {
  const std::int64_t ns = d.count();
  if (ns == 0) {
    out.append("0s");
    return;
  }
  // Magnitude as unsigned, so the most negative value has one too.
  std::uint64_t u = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  char buf[40];
  int pos = sizeof buf;
  if (u < 1'000'000'000) {
    if (u < 1'000) {
      PutText(buf, &pos, "ns");
    } else if (u < 1'000'000) {
      PutText(buf, &pos, "\u00b5s");
      u = PutFraction(buf, &pos, u, 3);
    } else {
      PutText(buf, &pos, "ms");
      u = PutFraction(buf, &pos, u, 6);
    }
    PutInt(buf, &pos, u);
  } else {
    PutText(buf, &pos, "s");
    u = PutFraction(buf, &pos, u, 9);
    PutInt(buf, &pos, u % 60);
    u /= 60;
    if (u > 0) {
      PutText(buf, &pos, "m");
      PutInt(buf, &pos, u % 60);
      u /= 60;
      if (u > 0) {
        PutText(buf, &pos, "h");
        PutInt(buf, &pos, u);
      }
    }
  }
  if (ns < 0) buf[--pos] = '-';
  out.append(buf + pos, sizeof buf - pos);
}

}  // namespace tallyvane::logs
