// The host identity an opened envelope holds: its JSON text read into the
// UUID and the MAC addresses, both in canonical form.
//
//   Result<Identity> id = ReadIdentity(R"({"mac_addresses":null,"uuid":"6b1f..."})");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tallyvane::envelope_open {

struct Identity {
  std::string uuid;  // 32 lower-case hex digits grouped 8-4-4-4-12
  // Lower-case hex pairs joined by ':'; absent when the host sent null.
  std::optional<std::vector<std::string>> mac_addresses;
};

// Reads a JSON object with the string member "uuid" and the member
// "mac_addresses", an array of strings or null (a missing member counts as
// null); other members are ignored. UUIDs and MAC addresses are taken in any
// form their parsers accept and returned canonical, so that equal
// identities compare equal as text. Error texts never repeat the input.
Result<Identity> ReadIdentity(std::string_view json_text);

}  // namespace tallyvane::envelope_open
