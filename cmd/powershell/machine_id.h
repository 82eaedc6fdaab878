// The host UUID of a machine that has no DMI product record, derived from its
// machine ID (/etc/machine-id) the way the init system derives its
// application-specific IDs: a keyed hash, so that the UUID is stable for the
// machine but reveals nothing of the machine ID itself. Pure logic.
//
//   Result<std::optional<Id128>> id = ParseMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
//   Result<Id128> uuid = DeriveHostUuid(**id);
//   std::string line = UuidLine(*uuid);  // "13325F8B-3D46-4ADE-B1AA-A6FB2DE8261D\r\n"
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::powershell {

using Id128 = std::array<unsigned char, 16>;

// The application ID of tallyvane's host UUID. Changing it changes the
// identity of every host without a DMI product record.
inline constexpr Id128 kHostUuidAppId = {0x9d, 0x1c, 0x7f, 0x3e, 0x6a, 0x52, 0x4b, 0x8e,
                                         0xb0, 0xf4, 0x2c, 0x6d, 0x8a, 0x1e, 0x5f, 0x37};

// The machine ID in the contents of a machine-id file: 32 hexadecimal digits,
// optionally followed by one line feed. Nothing when the file holds no machine
// ID yet (empty, or "uninitialized" during the first boot); an error when it
// holds anything else, an all-zero ID included.
Result<std::optional<Id128>> ParseMachineId(std::string_view contents);

// HMAC-SHA256 keyed with the machine ID over kHostUuidAppId, cut to 16 bytes
// and marked as a version 4, variant 1 UUID.
Result<Id128> DeriveHostUuid(const Id128& machine_id);

// The UUID query's answer for `uuid`: upper-case 8-4-4-4-12 form and "\r\n".
std::string UuidLine(const Id128& uuid);

}  // namespace tallyvane::powershell
