// Reads the adapter query's JSON text into an Inventory.
//
//   Result<Inventory> inv = ReadInventory(R"([{"Name":"eth0","MacAddress":"00-1A-2B-3C-4D-5E"}])");
//   if (!inv) {
//     return Error::Wrap("[getWindowsInterfaces]: failed to Unmarshal json: ", inv.error());
//   }
#pragma once

#include <string_view>

#include "common/error.h"
#include "hostinfo/hostinfo.h"

namespace tallyvane::hostinfo {

// Reads `utf8_json`, one JSON value (RFC 8259) with optional whitespace
// around it:
// - an array gives one winNic per element (null elements give empty ones);
// - a single object gives an inventory of one adapter, the form the query
//   prints when the host has exactly one;
// - null gives an absent inventory.
// Object keys select the fields Name, InterfaceDescription and MacAddress
// regardless of letter case; other keys are skipped, the last duplicate
// wins, null values leave a field empty.
// Fails with the syntax message when the text is no valid JSON (checked in
// full before anything is read) or with the first type mismatch; never
// returns a partly read inventory.
Result<Inventory> ReadInventory(std::string_view utf8_json);

}  // namespace tallyvane::hostinfo
