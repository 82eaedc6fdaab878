// A parsed UUID formats to the canonical 36 characters, which parse back to
// the same bytes; a failure carries one of the three messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostinfo/uuid.h"
#include "text/utf8.h"

namespace hostinfo = tallyvane::hostinfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tallyvane::Result<hostinfo::Uuid> uuid = hostinfo::ParseUuid(in);
  if (!uuid) {
    const std::string& message = uuid.error().message();
    // The length message names the input's byte count, and the urn-prefix message is allowed only
    // for 45-byte input.
    FUZZ_CHECK(message == "invalid UUID format" ||
               message == "invalid UUID length: " + std::to_string(size) ||
               (size == 45 && message.rfind("invalid urn prefix: \"", 0) == 0));
    FUZZ_CHECK(tallyvane::text::IsValidUtf8(message));
    return 0;
  }
  // Success is possible only at these four input lengths.
  FUZZ_CHECK(size == 32 || size == 36 || size == 38 || size == 45);
  const std::string text = hostinfo::FormatUuid(*uuid);
  FUZZ_CHECK(text.size() == 36);
  // The formatted text uses only hyphens and lower-case hex digits, whatever case the input had.
  for (const char c : text)
    FUZZ_CHECK(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  // Parsing the canonical text must give back the very same bytes.
  tallyvane::Result<hostinfo::Uuid> again = hostinfo::ParseUuid(text);
  FUZZ_CHECK(again.ok() && *again == *uuid);
  return 0;
}
