// The steps between the queries' raw output and the host identity: reading
// the adapter query's output, picking the physical adapters' MAC addresses
// and reading the UUID query's output. Pure: bytes in, values or errors out.
//
//   Result<Inventory> inv = inventoryFromQueryOutput(shift_jis_bytes);
//   Result<MacList> macs = physicalMacAddresses(*inv);   // virtual adapters left out
//   Result<Uuid> uuid = uuidFromQueryOutput("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "hostinfo/hostinfo.h"
#include "hostinfo/uuid.h"

namespace tallyvane::hostinfo {

// MAC addresses in canonical form; absent when no adapter contributed one.
using MacList = std::optional<std::vector<std::string>>;

// Decodes the adapter query's Shift_JIS output and reads it as an inventory.
// Fails with "[getWindowsInterfaces]: failed to Unmarshal json: <reader message>".
Result<Inventory> inventoryFromQueryOutput(std::string_view output);

// The canonical MAC addresses of the adapters whose Description names none
// of VMware, VirtualBox and Hyper-V (exact, case-sensitive), in inventory
// order, duplicates kept. Fails with the MAC parser's message at the first
// kept adapter whose address does not parse.
Result<MacList> physicalMacAddresses(const Inventory& inventory);

// The UUID in the UUID query's output: everything but the last two bytes
// (the line end, not looked at), parsed by ParseUuid. Output shorter than
// two bytes fails.
Result<Uuid> uuidFromQueryOutput(std::string_view output);

}  // namespace tallyvane::hostinfo
