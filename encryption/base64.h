// Standard Base64 (alphabet A-Z a-z 0-9 + /, '=' padding, no line breaks).
//
//   std::string text = Base64Encode(bytes);
//   Result<std::string> back = Base64Decode(text);  // strict: rejects what Encode never writes
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::encryption {

// The padded Base64 text of `bytes`: 4 * ceil(n / 3) characters.
std::string Base64Encode(std::string_view bytes);
// The same text appended to `out`.
void AppendBase64(std::string& out, std::string_view bytes);

// Decodes padded Base64 and accepts only the one text Base64Encode would
// write for the result: no whitespace or line breaks, a length that is a
// multiple of four, padding only at the end, and zero unused bits.
// Fails with "invalid Base64 at offset N" naming the first offending byte.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace tallyvane::encryption
