// What a fleet check reports: one line per host (JSON Lines or CSV), the
// progress line, and the end summary of shared identities, as text and JSON.
//
//   out << JsonLine(outcome);                  // {"host":"web1","ok":true,...}
//   FleetSummary summary = Summarize(outcomes);
//   err << SummaryText(summary);
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/envelope-open/identity.h"
#include "json/writer.h"

namespace tallyvane::envelope_open {

// How one host of the list fared.
struct HostOutcome {
  std::string host;                  // the host as the list names it
  std::optional<Identity> identity;  // when it answered with an envelope that opened
  std::string error;                 // why not, otherwise

  bool ok() const { return identity.has_value(); }
};

// {"host":...,"ok":...,"uuid":...,"mac_addresses":...,"error":...} and a line
// feed; uuid and mac_addresses are null for a failed host, error is null for
// one that answered.
std::string JsonLine(const HostOutcome& outcome);

// The CSV header and records (RFC 4180 quoting), each with its line feed:
// host,ok,uuid,mac_addresses,error with ok true or false and the MAC
// addresses separated by blanks.
std::string CsvHeader();
std::string CsvLine(const HostOutcome& outcome);

// True for the UUIDs that firmware is known to ship on every board instead
// of one of its own; `uuid` in canonical form.
bool IsPlaceholderUuid(std::string_view uuid);

// A UUID or MAC address and the hosts, in list order, that reported it.
struct SharedValue {
  std::string value;
  bool placeholder = false;  // a UUID that IsPlaceholderUuid
  std::vector<std::string> hosts;
};

struct FleetSummary {
  std::size_t hosts = 0;
  std::size_t answered = 0;
  std::size_t failed = 0;
  // UUIDs and MAC addresses reported by more than one host (a MAC address a
  // host lists twice counts once), most hosts first, then by value.
  std::vector<SharedValue> shared_uuids;
  std::vector<SharedValue> shared_macs;
  // Every placeholder UUID reported, by one host or more, in the same order.
  std::vector<SharedValue> placeholder_uuids;

  // Every host answered and no identity is shared.
  bool clean() const { return failed == 0 && shared_uuids.empty() && shared_macs.empty(); }
};

// `outcomes` in list order.
FleetSummary Summarize(const std::vector<HostOutcome>& outcomes);

// The summary as lines of text, each with its line feed.
std::string SummaryText(const FleetSummary& summary);

// The summary as a JSON object: hosts, answered, failed, shared_uuids,
// shared_mac_addresses and placeholder_uuids.
void WriteJson(json::Writer& w, const FleetSummary& summary);

// "checked 120 of 300 hosts, 4 failed, 85 hosts/s", without a line end.
std::string ProgressLine(std::size_t done, std::size_t total, std::size_t failed,
                         std::chrono::steady_clock::duration elapsed);

}  // namespace tallyvane::envelope_open
