/*
 * Reads the JSON text of an opened envelope into an Identity, passing the UUID and each MAC
 * address through the hostinfo parsers and back through their formatters so reports can compare
 * them as text. The UUID is checked before the MAC addresses, so its error is the one returned
 * when both are wrong.
 */
#include "cmd/envelope-open/identity.h"

#include <boost/json.hpp>

#include "hostinfo/mac.h"
#include "hostinfo/uuid.h"

namespace tallyvane::envelope_open {
namespace {

namespace json = boost::json;

Result<std::string> ReadUuid(const json::object& object) {
  const json::value* uuid = object.if_contains("uuid");
  if (!uuid) return Error("no member \"uuid\"");
  if (!uuid->is_string()) return Error("\"uuid\" is not a string");
  Result<hostinfo::Uuid> parsed = hostinfo::ParseUuid(uuid->get_string());
  if (!parsed) return Error::Wrap("\"uuid\" is not a UUID: ", parsed.error());
  return hostinfo::FormatUuid(*parsed);
}

Result<std::optional<std::vector<std::string>>> ReadMacs(const json::object& object) {
  const json::value* macs = object.if_contains("mac_addresses");
  // A missing member and null both give an empty optional, while [] gives a present, empty list.
  if (!macs || macs->is_null()) return std::optional<std::vector<std::string>>();
  if (!macs->is_array()) return Error("\"mac_addresses\" is neither an array nor null");
  std::vector<std::string> canonical;
  for (const json::value& mac : macs->get_array()) {
    // canonical.size() equals the current element's index, since every earlier one was appended: a
    // bad third element is named "mac_addresses"[2].
    const std::string at = "\"mac_addresses\"[" + std::to_string(canonical.size()) + "]";
    if (!mac.is_string()) return Error(at + " is not a string");
    // ParseMac's message repeats the text, which came from the network.
    Result<std::vector<std::uint8_t>> octets = hostinfo::ParseMac(mac.get_string());
    if (!octets) return Error(at + " is not a MAC address");
    canonical.push_back(hostinfo::FormatMac(*octets));
  }
  return std::optional<std::vector<std::string>>(std::move(canonical));
}

}  // namespace

Result<Identity> ReadIdentity(std::string_view json_text) {
  boost::system::error_code ec;
  const json::value value = json::parse(json_text, ec);
  if (ec) return Error("not JSON: " + ec.message());
  if (!value.is_object()) return Error("not a JSON object");
  Result<std::string> uuid = ReadUuid(value.get_object());
  if (!uuid) return uuid.error();
  Result<std::optional<std::vector<std::string>>> macs = ReadMacs(value.get_object());
  if (!macs) return macs.error();
  return Identity{std::move(*uuid), std::move(*macs)};
}

}  // namespace tallyvane::envelope_open
