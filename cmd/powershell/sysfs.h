// Reads the facts the stand-in reports from a sysfs tree: the DMI product
// UUID and what each network interface is. `root` is /sys on a live system
// and a fixture tree in tests.
//
//   Result<std::string> uuid = ReadProductUuid("/sys");
//   Result<std::vector<LinkFacts>> links = ReadLinks("/sys", KernelDriver);
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cmd/powershell/standin.h"
#include "common/error.h"

namespace tallyvane::powershell {

// Gives the name of the driver behind interface `name` as the kernel reports
// it, or "" when it cannot say.
using DriverQuery = std::function<std::string(const std::string& name)>;

// The DriverQuery of the running system: the kernel's ethtool driver
// information for the interface in this network namespace ("veth", "dummy",
// "virtio_net", ...). Needs no privileges.
std::string KernelDriver(const std::string& name);

// The contents of <root>/class/dmi/id/product_uuid. Errors name the file and
// the reason, e.g. "read /sys/class/dmi/id/product_uuid: permission denied
// (only root may read the system product UUID)".
Result<std::string> ReadProductUuid(const std::filesystem::path& root);

// Facts about every interface in <root>/class/net, in interface index order.
// An interface that disappears while it is being read is left out; any other
// failure to read its address, type or index fails the whole call.
// `kernel_driver` asks for the driver name; it may be empty.
Result<std::vector<LinkFacts>> ReadLinks(const std::filesystem::path& root,
                                         const DriverQuery& kernel_driver);

}  // namespace tallyvane::powershell
