// The reader either fails with one of its message forms or returns records
// whose fields are valid UTF-8; written back as JSON, they read the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostinfo/inventory_reader.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace {

namespace hostinfo = tallyvane::hostinfo;
namespace json = tallyvane::json;

// substr clamps to the length of s, so an s shorter than prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Compares the three fields that a JSON round trip carries.
bool Equal(const hostinfo::winNic& a, const hostinfo::winNic& b) {
  return a.Name == b.Name && a.Description == b.Description && a.MacAddress == b.MacAddress;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tallyvane::Result<hostinfo::Inventory> inv = hostinfo::ReadInventory(in);
  // A failure must give one of the reader's three message forms, and the message must be valid
  // UTF-8 even when the input is not.
  if (!inv) {
    const std::string& message = inv.error().message();
    FUZZ_CHECK(message == "unexpected end of JSON input" ||
               StartsWith(message, "invalid character '") || StartsWith(message, "cannot read "));
    FUZZ_CHECK(tallyvane::text::IsValidUtf8(message));
    return 0;
  }
  // A literal null inventory has no records to check or write back, so the round trip is skipped.
  if (!inv->has_value()) return 0;
  const std::vector<hostinfo::winNic>& list = **inv;
  for (const hostinfo::winNic& nic : list) {
    FUZZ_CHECK(tallyvane::text::IsValidUtf8(nic.Name));
    FUZZ_CHECK(tallyvane::text::IsValidUtf8(nic.Description));
    FUZZ_CHECK(tallyvane::text::IsValidUtf8(nic.MacAddress));
  }
  // Writing the list with json::ToJson and reading it back must give the same number of records,
  // each equal field by field, in the same order.
  tallyvane::Result<hostinfo::Inventory> again = hostinfo::ReadInventory(json::ToJson(list));
  FUZZ_CHECK(again.ok() && again->has_value() && (*again)->size() == list.size());
  for (std::size_t i = 0; i < list.size(); ++i) FUZZ_CHECK(Equal((**again)[i], list[i]));
  return 0;
}
