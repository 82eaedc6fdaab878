// The MAC address parser and formatter: MAC-48/EUI-48, EUI-64 and 20-octet
// IP-over-InfiniBand addresses.
//
//   Result<std::vector<std::uint8_t>> mac = ParseMac("00-1A-2B-3C-4D-5E");
//   if (mac) std::string text = FormatMac(*mac);  // "00:1a:2b:3c:4d:5e"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tallyvane::hostinfo {

// Accepts 6, 8 or 20 octets as hex pairs joined by ':' or by '-' (one
// separator throughout), or as groups of four hex digits joined by '.'.
// Fails with "address <text>: invalid MAC address", or with
// "invalid MAC address" alone when `text` is empty.
Result<std::vector<std::uint8_t>> ParseMac(std::string_view text);

// The canonical form: each octet as two lower-case hex digits, joined by ':'.
std::string FormatMac(const std::vector<std::uint8_t>& octets);

}  // namespace tallyvane::hostinfo
