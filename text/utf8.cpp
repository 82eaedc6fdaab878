/*
 * Decodes and encodes UTF-8 one code point at a time. DecodeRune is the only place bytes are
 * validated; IsValidUtf8 walks a string with it, moving on by each rune's length.
 */
#include "text/utf8.h"

namespace tallyvane::text {
namespace {

// Every failure consumes exactly one byte, so a caller resumes at the next byte.
constexpr Rune kInvalid{kReplacementCharacter, 1, false};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

Rune DecodeRune(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length;
  char32_t cp;
  char32_t min;
  // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms, and
  // F5 to FF because they would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // A sequence cut off by the end of s is invalid, which also keeps byte(k) within s.
  if (s.size() - pos < length) return kInvalid;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(byte(k))) return kInvalid;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 gives 0xD800, a surrogate. F4
  // 90 80 80 gives 0x110000, above the range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, length, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Unencodable values become U+FFFD and take the three-byte branch below.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// An empty string is valid, since the loop never runs.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (!r.valid) return false;
    i += r.length;
  }
  return true;
}

}  // namespace tallyvane::text
