// Hexadecimal digits, read and written the same way in every component.
//
//   int byte = HexByte('4', 'e');          // 0x4e; -1 when either is no hex digit
//   out.push_back(kLowerHexDigits[b >> 4]);
#pragma once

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

}  // namespace tallyvane
