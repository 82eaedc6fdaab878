#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "cmd/powershell/kernel.h"

namespace tallyvane::powershell {
namespace {

// The longest hardware address a Linux network device has (MAX_ADDR_LEN).
constexpr std::size_t kMaxAddressLength = 32;

// One SIOCETHTOOL request about interface `name`; `request` starts with the
// ethtool command and receives the answer.
bool AskEthtool(const std::string& name, void* request) {
  if (name.empty() || name.size() >= IFNAMSIZ) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq interface {};
  std::memcpy(interface.ifr_name, name.c_str(), name.size());
  interface.ifr_data = static_cast<char*>(request);
  const int rc = ::ioctl(fd, SIOCETHTOOL, &interface);
  ::close(fd);
  return rc == 0;
}

std::string Driver(const std::string& name) {
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  if (!AskEthtool(name, &info)) return {};
  return std::string(info.driver, ::strnlen(info.driver, sizeof info.driver));
}

std::vector<unsigned char> PermanentAddress(const std::string& name) {
  // ethtool_perm_addr ends in a flexible array: the answer follows its head.
  alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddressLength]{};
  ethtool_perm_addr head{};
  head.cmd = ETHTOOL_GPERMADDR;
  head.size = kMaxAddressLength;
  std::memcpy(buffer, &head, sizeof head);
  if (!AskEthtool(name, buffer)) return {};
  std::memcpy(&head, buffer, sizeof head);
  if (head.size > kMaxAddressLength) return {};
  const unsigned char* address = buffer + sizeof head;
  return std::vector<unsigned char>(address, address + head.size);
}

}  // namespace

KernelQueries LiveKernel() { return KernelQueries{Driver, PermanentAddress}; }

}  // namespace tallyvane::powershell
