// Reads the facts the stand-in reports: the DMI product UUID and the network
// adapters from a sysfs tree, and the machine ID. `root` is /sys and the
// machine-id file /etc/machine-id on a live system; tests point both at
// fixtures.
//
//   Result<std::optional<std::string>> dmi = ReadProductUuid("/sys");
//   Result<std::vector<LinkFacts>> adapters = ReadAdapters("/sys", LiveKernel());
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmd/powershell/kernel.h"
#include "cmd/powershell/standin.h"
#include "common/error.h"

namespace tallyvane::powershell {

// <root>/class/dmi/id/product_uuid, where the kernel shows the DMI product
// record's UUID.
std::filesystem::path ProductUuidPath(const std::filesystem::path& root);

// The contents of ProductUuidPath(root), or nothing when the file
// does not exist: the system has no DMI product record. Any other failure is
// an error naming the file and the reason, e.g. "read
// /sys/class/dmi/id/product_uuid: permission denied (only root may read the
// system product UUID)".
Result<std::optional<std::string>> ReadProductUuid(const std::filesystem::path& root);

// The contents of the machine-id file, or nothing when it does not exist.
Result<std::optional<std::string>> ReadMachineId(const std::filesystem::path& path);

// Facts about every interface in <root>/class/net that a device backs, in
// interface index order; the interfaces the kernel makes up are left out. An
// interface that disappears while it is being read is left out too; any other
// failure to read whether a device backs it, its address or its index fails
// the whole call, as a silently missing adapter would change the identity.
Result<std::vector<LinkFacts>> ReadAdapters(const std::filesystem::path& root,
                                            const KernelQueries& kernel);

}  // namespace tallyvane::powershell
