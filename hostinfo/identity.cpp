/*
 * Turns the queries' raw output into identity values. Adapter output is decoded from Shift_JIS and
 * read as an inventory. Physical adapters are picked by description, and their addresses are
 * normalised through ParseMac and then FormatMac. The UUID output is parsed once its two-byte line
 * end is cut off. The WriteJson overloads fix the JSON member names and their order for winNic and
 * HostInfo.
 */
#include "hostinfo/identity.h"

#include <array>

#include "hostinfo/inventory_reader.h"
#include "hostinfo/mac.h"
#include "hostinfo/shift_jis.h"

namespace tallyvane::hostinfo {
namespace {

// Descriptions of the adapters that virtualisation products add.
constexpr std::array<std::string_view, 3> kVirtualMarks = {"VMware", "VirtualBox", "Hyper-V"};

bool isVirtual(const winNic& nic) {
  for (std::string_view mark : kVirtualMarks) {
    if (nic.Description.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void WriteJson(json::Writer& w, const winNic& nic) {
  w.BeginObject();
  w.Key("Name");
  w.String(nic.Name);
  w.Key("InterfaceDescription");
  w.String(nic.Description);
  w.Key("MacAddress");
  w.String(nic.MacAddress);
  w.EndObject();
}

void WriteJson(json::Writer& w, const HostInfo& info) {
  w.BeginObject();
  w.Key("mac_addresses");
  json::WriteJson(w, info.MacAddress);
  w.Key("uuid");
  w.String(info.UUID);
  w.EndObject();
}

Result<Inventory> inventoryFromQueryOutput(std::string_view output) {
  Result<Inventory> inventory = ReadInventory(DecodeShiftJis(output));
  if (!inventory) {
    return Error::Wrap("[getWindowsInterfaces]: failed to Unmarshal json: ",
                       std::move(inventory).error());
  }
  return inventory;
}

Result<MacList> physicalMacAddresses(const Inventory& inventory) {
  MacList macs;
  // A null inventory gives an absent list, not an empty one. The list also stays absent when every
  // adapter is virtual, because it is created only at the first kept adapter.
  if (!inventory) return macs;
  for (const winNic& nic : *inventory) {
    if (isVirtual(nic)) continue;
    Result<std::vector<std::uint8_t>> octets = ParseMac(nic.MacAddress);
    if (!octets) return std::move(octets).error();
    if (!macs) macs.emplace();
    macs->push_back(FormatMac(*octets));
  }
  return macs;
}

Result<Uuid> uuidFromQueryOutput(std::string_view output) {
  if (output.size() < 2) return Error("invalid UUID output: missing line end");
  output.remove_suffix(2);
  return ParseUuid(output);
}

}  // namespace tallyvane::hostinfo
