// The host identity: the system product UUID and the MAC addresses of the
// physical network adapters, worked out once at process start.
//
//   int main() {
//     tallyvane::hostinfo::init();  // first thing; exits with status 2 on failure
//     const HostInfo& id = tallyvane::hostinfo::GetHostInfo();
//   }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "json/writer.h"

namespace tallyvane::hostinfo {

// One network adapter as the adapter query reports it; JSON members Name,
// InterfaceDescription, MacAddress in this order.
struct winNic {
  std::string Name;
  std::string Description;
  std::string MacAddress;  // as the query printed it, not normalised
};
void WriteJson(json::Writer& w, const winNic& nic);

// The adapter inventory; absent when the query printed the literal null.
using Inventory = std::optional<std::vector<winNic>>;

// Runs the adapter query anew and returns every adapter, in query order.
Result<Inventory> GetWindowsInterfaces();

// The host identity record; JSON members mac_addresses (null when absent)
// and uuid, in this order.
struct HostInfo {
  std::optional<std::vector<std::string>> MacAddress;
  std::string UUID;
};
void WriteJson(json::Writer& w, const HostInfo& info);

// The start-up step: runs the UUID query, then the adapter query, and fills
// the process-wide identity. On failure writes the stop message to standard
// error and ends the process with exit status 2. Call once, first in main.
void init();

// The identity found by init(). Runs no query, takes no lock; the values
// never change after init() returned.
const HostInfo& GetHostInfo();

}  // namespace tallyvane::hostinfo
