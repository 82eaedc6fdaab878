#include "hostinfo/hostinfo.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/file.h"
#include "hostinfo/identity.h"
#include "hostinfo/queries.h"
#include "hostinfo/runner.h"
#include "hostinfo/uuid.h"

namespace tallyvane::hostinfo {
namespace {

// The process-wide identity: hostUUIDStr and hostMacAddresses. Written by
// init() before the program's main routine goes on, never written again,
// so readers need no lock.
HostInfo hostIdentity;

Result<Uuid> getWindowsUUIDFromHW() {
  Result<std::string> output = runPowerShell(kUuidQuery);
  if (!output) return std::move(output).error();
  return uuidFromQueryOutput(*output);
}

Result<Uuid> getHostUUID() { return getWindowsUUIDFromHW(); }

Result<MacList> getWindowsMacAddress() {
  constexpr std::string_view kPrefix = "[getWindowsMacAddress]: ";
  Result<Inventory> inventory = GetWindowsInterfaces();
  if (!inventory) return Error::Wrap(kPrefix, std::move(inventory).error());
  Result<MacList> macs = physicalMacAddresses(*inventory);
  if (!macs) return Error::Wrap(kPrefix, std::move(macs).error());
  return macs;
}

Result<MacList> getMacAddress() { return getWindowsMacAddress(); }

// Ends the process: the message, a blank line and the calls in progress on
// standard error, then exit status 2. `failed_step` names the call that
// returned the error.
[[noreturn]] void stop(const std::string& message, std::string_view failed_step) {
  std::fflush(nullptr);
  std::string text = "fatal: " + message + "\n\n";
  text += "calls in progress:\n";
  text += "  tallyvane::hostinfo::init, after " + std::string(failed_step) + " failed\n";
  text += "  main\n";
  (void)File::Stderr().Write(text);  // unbuffered, no line-end translation
  std::exit(2);
}

}  // namespace

Result<Inventory> GetWindowsInterfaces() {
  Result<std::string> output = runPowerShell(kAdapterQuery);
  if (!output) {
    return Error::Wrap("[getWindowsInterfaces]: failed to get interface information: ",
                       std::move(output).error());
  }
  return inventoryFromQueryOutput(*output);
}

void init() {
  Result<Uuid> uuid = getHostUUID();
  if (!uuid) stop("Failed to get uuid: " + uuid.error().message(), "getHostUUID");
  hostIdentity.UUID = FormatUuid(*uuid);

  Result<MacList> macs = getMacAddress();
  if (!macs) stop("Failed to get mac address: " + macs.error().message(), "getMacAddress");
  hostIdentity.MacAddress = std::move(*macs);
}

const HostInfo& GetHostInfo() { return hostIdentity; }

}  // namespace tallyvane::hostinfo
