// Hexadecimal digits, read and written the same way in every component.
//
//   int byte = HexByte('4', 'e');          // 0x4e; -1 when either is no hex digit
//   AppendHex(out, 0x2028, 4);             // "2028"
#pragma once

#include <cstdint>
#include <string>

namespace tallyvane {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of one hex digit, in either letter case; -1 when `c` is none.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte written as the two hex digits `high` and `low`; -1 when either is
// no hex digit.
constexpr int HexByte(char high, char low) {
  const int h = HexValue(high);
  const int l = HexValue(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// Appends the lowest `digits` hex digits of `value`, most significant first,
// in lower case.
inline void AppendHex(std::string& out, std::uint64_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kLowerHexDigits[(value >> shift) & 0xF]);
  }
}

// The lowest `digits` hex digits of `value` in lower case: "002a" for (42, 4).
inline std::string HexDigits(std::uint64_t value, int digits) {
  std::string out;
  AppendHex(out, value, digits);
  return out;
}

}  // namespace tallyvane
