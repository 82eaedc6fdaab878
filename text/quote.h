// Quoting of arbitrary bytes into one printable, double-quoted line: the
// `%q` form of error messages and the `message` member of the error log.
//
//   text::Quote("urn:uuix:")  // "\"urn:uuix:\""
//   text::Quote("a\tb\xff")   // "\"a\\tb\\xff\""
#pragma once

#include <string>
#include <string_view>

namespace tallyvane::text {

// Appends `bytes` between double quotation marks: `"` and `\` behind a
// backslash; \a \b \f \n \r \t \v; other characters below U+0020 and
// each byte that is not part of valid UTF-8 as \x and two lower-case hex
// digits; printable characters (Unicode letters, marks, numbers,
// punctuation, symbols, and U+0020) as their UTF-8 bytes; any other
// character as \u and four, or above U+FFFF \U and eight, lower-case hex
// digits.
void AppendQuoted(std::string& out, std::string_view bytes);

// The same, as a new string.
std::string Quote(std::string_view bytes);

// True when the code point is printable in the sense above.
bool IsPrintable(char32_t code_point);

}  // namespace tallyvane::text
