/*
 * Asks the running kernel, with one SIOCETHTOOL driver-info request on a short-lived datagram
 * socket, which driver serves a named interface, and gives "" on any failure.
 */
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "cmd/powershell/sysfs.h"

namespace tallyvane::powershell {

std::string KernelDriver(const std::string& name) {
  // The name must leave room for the terminating NUL that the zeroed ifr_name supplies.
  if (name.empty() || name.size() >= IFNAMSIZ) return {};
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  request.ifr_data = reinterpret_cast<char*>(&info);
  const int rc = ::ioctl(fd, SIOCETHTOOL, &request);
  ::close(fd);
  if (rc != 0) return {};
  // strnlen bounds the copy in case the driver name fills its array without a NUL.
  return std::string(info.driver, ::strnlen(info.driver, sizeof info.driver));
}

}  // namespace tallyvane::powershell
