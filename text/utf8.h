// UTF-8 encoding and decoding, one character at a time.
//
//   for (std::size_t i = 0; i < s.size();) {
//     text::Rune r = text::DecodeRune(s, i);  // r.valid is false for a stray byte
//     i += r.length;
//   }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyvane::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Rune {
  char32_t code_point;  // U+FFFD when !valid
  std::size_t length;   // bytes consumed: 1 to 4, always 1 when !valid
  bool valid;
};

// Decodes the character that starts at s[pos] (pos < s.size()). Overlong
// forms, surrogates, code points above U+10FFFF and truncated sequences are
// invalid and consume one byte, so every stray byte is reported on its own.
Rune DecodeRune(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of `code_point`; surrogates and values above
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// True when `s` is entirely valid UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace tallyvane::text
