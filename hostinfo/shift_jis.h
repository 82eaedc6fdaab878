// Decoding of the adapter query's output, which Windows PowerShell writes in
// Shift_JIS (code page 932), into UTF-8.
//
//   std::string utf8 = DecodeShiftJis(output);  // never fails
#pragma once

#include <string>
#include <string_view>

namespace tallyvane::hostinfo {

// Decodes `bytes` as Shift_JIS with the jis0208 index. Undecodable bytes and
// pairs become U+FFFD; the result is always valid UTF-8. Lead bytes 0xF0 to
// 0xF9 (the user-defined area) have no characters, and an unmapped pair whose
// trail byte is ASCII 0x40 to 0x7E becomes one U+FFFD for both bytes.
std::string DecodeShiftJis(std::string_view bytes);

}  // namespace tallyvane::hostinfo
