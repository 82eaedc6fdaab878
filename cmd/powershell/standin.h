// What the Linux stand-in for Windows PowerShell prints: the two host identity
// queries answered from facts the kernel exposes in sysfs, in the form the
// Windows commands print them. Pure formatting; sysfs.h gathers the facts.
//
//   Result<std::string> out = UuidOutput(product_uuid_file);  // "0F1E...E1F0\r\n"
//   std::string json = AdapterOutput(links);                  // "[\r\n    {...}\r\n]\r\n"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tallyvane::powershell {

// What is known about one network interface that a device backs: sysfs
// (/sys/class/net/<name>/...) and the kernel's answers about it.
struct LinkFacts {
  std::string name;
  int ifindex = 0;      // `ifindex`
  std::string address;  // `address`, the current one, e.g. "52:54:00:12:34:56"
  std::vector<unsigned char> permanent_address;  // the hardware's own, empty when unknown
  std::string device_driver;  // last part of the device/driver link, "" when unknown
  std::string kernel_driver;  // the driver the kernel names for the interface, "" when unknown
};

// The UUID query's output: the contents of the DMI product_uuid file with
// its line end removed, in upper case, followed by "\r\n". Fails when the
// file holds nothing or anything but printable ASCII.
Result<std::string> UuidOutput(std::string_view product_uuid_file);

// The adapter's address the way Get-NetAdapter writes it
// ("52-54-00-12-34-56"): the permanent address when the kernel knows one,
// else the current address, so that neither a bond nor an address randomised
// by a network manager changes it. Nothing when the adapter has no hardware
// address: none of 6, 8 or 20 octets (raw-IP modems, CAN), or all zeros.
std::optional<std::string> AdapterMac(const LinkFacts& link);

// The adapter description: the driver of the device ("virtio_net", "e1000e").
std::string Description(const LinkFacts& link);

// The adapter query's output: a JSON array with one object (Name,
// InterfaceDescription, MacAddress) per link that has a hardware address, in
// the given order, indented, with "\r\n" line ends. Always an array, also
// for one adapter or none, and always ASCII: the reader on the other side
// decodes it as Shift_JIS.
std::string AdapterOutput(const std::vector<LinkFacts>& links);

}  // namespace tallyvane::powershell
