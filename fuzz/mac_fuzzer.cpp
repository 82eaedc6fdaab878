// A parsed address has 6, 8 or 20 octets and its canonical text parses back
// to the same octets; a failure names the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hostinfo/mac.h"

namespace hostinfo = tallyvane::hostinfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tallyvane::Result<std::vector<std::uint8_t>> mac = hostinfo::ParseMac(in);
  if (!mac) {
    FUZZ_CHECK(mac.error().message() ==
               (in.empty() ? std::string("invalid MAC address")
                           : "address " + std::string(in) + ": invalid MAC address"));
    return 0;
  }
  const std::size_t n = mac->size();
  FUZZ_CHECK(n == 6 || n == 8 || n == 20);
  const std::string text = hostinfo::FormatMac(*mac);
  FUZZ_CHECK(text.size() == 3 * n - 1);
  tallyvane::Result<std::vector<std::uint8_t>> again = hostinfo::ParseMac(text);
  FUZZ_CHECK(again.ok() && *again == *mac);
  return 0;
}
