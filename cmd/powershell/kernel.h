// What the running kernel tells about a network interface beyond sysfs, asked
// by the interface's name. A fixture tree has no kernel behind it: tests pass
// fakes, or nothing.
//
//   KernelQueries kernel = LiveKernel();
//   std::vector<unsigned char> permanent = kernel.permanent_address("eth0");
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tallyvane::powershell {

struct KernelQueries {
  // The driver behind the interface ("virtio_net", "e1000e"), "" when the
  // kernel cannot say. May be empty.
  std::function<std::string(const std::string& name)> driver;
  // The hardware's permanent address, as the device reported it at start-up
  // whatever the current address is now; empty when the kernel knows none.
  // May be empty.
  std::function<std::vector<unsigned char>(const std::string& name)> permanent_address;
};

// The queries of the running system (ethtool requests) for the interfaces of
// this network namespace. They need no privileges.
KernelQueries LiveKernel();

}  // namespace tallyvane::powershell
