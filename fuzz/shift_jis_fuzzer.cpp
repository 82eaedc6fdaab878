// Decoding never fails: whatever the bytes, the result is valid UTF-8, at
// most three bytes per input byte, and ASCII comes through unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostinfo/shift_jis.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = tallyvane::hostinfo::DecodeShiftJis(in);
  FUZZ_CHECK(tallyvane::text::IsValidUtf8(out));
  FUZZ_CHECK(out.size() <= 3 * in.size());
  bool ascii = true;
  for (const char c : in) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) FUZZ_CHECK(out == in);
  return 0;
}
