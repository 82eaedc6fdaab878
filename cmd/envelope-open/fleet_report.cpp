/*
 * Turns the per-host outcomes of a fleet check into report text: one JSON Lines or CSV record per
 * host, the progress line, and the end summary. Summarize groups the hosts that answered by UUID
 * and by MAC address in ordered maps, then Shared and Placeholders pick the groups to report and
 * sort them. SummaryText and WriteJson only render a FleetSummary. Failed hosts count toward the
 * totals but never join a group.
 */
#include "cmd/envelope-open/fleet_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tallyvane::envelope_open {
namespace {

// Boards seen shipping one of these as their product UUID. The pattern
// 03000200-...-0009 appears in both byte orders of its first three fields,
// as firmware and operating systems disagree on that order.
constexpr std::string_view kPlaceholderUuids[] = {
    "00000000-0000-0000-0000-000000000000",
    "ffffffff-ffff-ffff-ffff-ffffffffffff",
    "03000200-0400-0500-0006-000700080009",
    "00020003-0004-0005-0006-000700080009",
};

// Quotes a field only when it holds a comma, quote, CR or LF, and doubles each quote inside: a"b
// becomes "a""b", while web1 stays bare.
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

using HostsByValue = std::map<std::string, std::vector<std::string>>;

// Values of more than one host, most hosts first, then by value.
std::vector<SharedValue> Shared(const HostsByValue& by_value, bool uuids) {
  std::vector<SharedValue> shared;
  for (const auto& [value, hosts] : by_value) {
    if (hosts.size() > 1) shared.push_back({value, uuids && IsPlaceholderUuid(value), hosts});
  }
  // The map already yields values in ascending order, so sorting stably by host count alone gives
  // the documented order: three hosts sharing b come before two sharing a, and two groups of two
  // keep a before b.
  std::stable_sort(shared.begin(), shared.end(), [](const SharedValue& a, const SharedValue& b) {
    return a.hosts.size() > b.hosts.size();
  });
  return shared;
}

// Unlike Shared, this keeps a placeholder UUID that only one host reported.
std::vector<SharedValue> Placeholders(const HostsByValue& by_uuid) {
  std::vector<SharedValue> found;
  for (const auto& [uuid, hosts] : by_uuid) {
    if (IsPlaceholderUuid(uuid)) found.push_back({uuid, true, hosts});
  }
  std::stable_sort(found.begin(), found.end(), [](const SharedValue& a, const SharedValue& b) {
    return a.hosts.size() > b.hosts.size();
  });
  return found;
}

void AppendSection(std::string& out, std::string_view title, const std::vector<SharedValue>& values,
                   bool mark_placeholders) {
  // An empty group prints nothing, not even its title.
  if (values.empty()) return;
  out += std::string(title) + " (" + std::to_string(values.size()) + "):\n";
  for (const SharedValue& v : values) {
    out += "  " + v.value;
    if (mark_placeholders && v.placeholder) out += " (known placeholder)";
    out += " on " + std::to_string(v.hosts.size()) + (v.hosts.size() == 1 ? " host: " : " hosts: ");
    for (std::size_t i = 0; i < v.hosts.size(); ++i) {
      if (i > 0) out += ", ";
      out += v.hosts[i];
    }
    out += '\n';
  }
}

void WriteValues(json::Writer& w, std::string_view key, std::string_view value_key,
                 const std::vector<SharedValue>& values, bool with_placeholder) {
  // Unlike the text form, the key and its array are written even when the list is empty, so a
  // reader always finds all three arrays.
  w.Key(key);
  w.BeginArray();
  for (const SharedValue& v : values) {
    w.BeginObject();
    w.Key(value_key);
    w.String(v.value);
    if (with_placeholder) {
      w.Key("placeholder");
      w.Bool(v.placeholder);
    }
    w.Key("hosts");
    WriteJson(w, v.hosts);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

std::string JsonLine(const HostOutcome& outcome) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("host");
  w.String(outcome.host);
  w.Key("ok");
  w.Bool(outcome.ok());
  w.Key("uuid");
  // Every key is written for every host, as null where it does not apply, so each line carries the
  // same five keys.
  outcome.ok() ? w.String(outcome.identity->uuid) : w.Null();
  w.Key("mac_addresses");
  outcome.ok() ? WriteJson(w, outcome.identity->mac_addresses) : w.Null();
  w.Key("error");
  outcome.ok() ? w.Null() : w.String(outcome.error);
  w.EndObject();
  out += '\n';
  return out;
}

std::string CsvHeader() { return "host,ok,uuid,mac_addresses,error\n"; }

std::string CsvLine(const HostOutcome& outcome) {
  std::string macs;
  // A failed host and one that sent null both give an empty mac_addresses field, the same as an
  // empty array.
  if (outcome.ok() && outcome.identity->mac_addresses) {
    for (const std::string& mac : *outcome.identity->mac_addresses) {
      if (!macs.empty()) macs += ' ';
      macs += mac;
    }
  }
  std::string out;
  AppendCsvField(out, outcome.host);
  out += outcome.ok() ? ",true," : ",false,";
  if (outcome.ok()) AppendCsvField(out, outcome.identity->uuid);
  out += ',';
  AppendCsvField(out, macs);
  out += ',';
  AppendCsvField(out, outcome.error);
  out += '\n';
  return out;
}

bool IsPlaceholderUuid(std::string_view uuid) {
  // An exact text match, so the UUID must already be canonical, as ReadIdentity makes it.
  return std::find(std::begin(kPlaceholderUuids), std::end(kPlaceholderUuids), uuid) !=
         std::end(kPlaceholderUuids);
}

FleetSummary Summarize(const std::vector<HostOutcome>& outcomes) {
  FleetSummary summary;
  summary.hosts = outcomes.size();
  HostsByValue by_uuid;
  HostsByValue by_mac;
  for (const HostOutcome& outcome : outcomes) {
    if (!outcome.ok()) {
      ++summary.failed;
      continue;
    }
    ++summary.answered;
    by_uuid[outcome.identity->uuid].push_back(outcome.host);
    // A host that sent null for its MAC addresses still joins its UUID group.
    if (!outcome.identity->mac_addresses) continue;
    std::set<std::string_view> listed;  // a host that lists an address twice shares it with nobody
    for (const std::string& mac : *outcome.identity->mac_addresses) {
      // Hosts are appended in outcome order, which keeps each group's host list in list order.
      if (listed.insert(mac).second) by_mac[mac].push_back(outcome.host);
    }
  }
  summary.shared_uuids = Shared(by_uuid, /*uuids=*/true);
  summary.shared_macs = Shared(by_mac, /*uuids=*/false);
  // This reads the same UUID map, so a placeholder shared by several hosts appears both here and
  // among the shared UUIDs.
  summary.placeholder_uuids = Placeholders(by_uuid);
  return summary;
}

std::string SummaryText(const FleetSummary& summary) {
  std::string out = std::to_string(summary.hosts) + (summary.hosts == 1 ? " host" : " hosts") +
                    " checked: " + std::to_string(summary.answered) + " answered, " +
                    std::to_string(summary.failed) + " failed\n";
  // The all-clear line looks only at shared values, so a placeholder reported by one host can
  // still follow it in its own section.
  if (summary.shared_uuids.empty() && summary.shared_macs.empty()) {
    out += "no shared UUIDs or MAC addresses\n";
  }
  AppendSection(out, "shared UUIDs", summary.shared_uuids, /*mark_placeholders=*/true);
  AppendSection(out, "shared MAC addresses", summary.shared_macs, /*mark_placeholders=*/false);
  AppendSection(out, "known placeholder UUIDs", summary.placeholder_uuids,
                /*mark_placeholders=*/false);
  return out;
}

void WriteJson(json::Writer& w, const FleetSummary& summary) {
  w.BeginObject();
  w.Key("hosts");
  w.Int(static_cast<std::int64_t>(summary.hosts));
  w.Key("answered");
  w.Int(static_cast<std::int64_t>(summary.answered));
  w.Key("failed");
  w.Int(static_cast<std::int64_t>(summary.failed));
  WriteValues(w, "shared_uuids", "uuid", summary.shared_uuids, /*with_placeholder=*/true);
  WriteValues(w, "shared_mac_addresses", "mac_address", summary.shared_macs,
              /*with_placeholder=*/false);
  WriteValues(w, "placeholder_uuids", "uuid", summary.placeholder_uuids,
              /*with_placeholder=*/false);
  w.EndObject();
}

std::string ProgressLine(std::size_t done, std::size_t total, std::size_t failed,
                         std::chrono::steady_clock::duration elapsed) {
  // The floor of one millisecond keeps a line drawn at the start from dividing by zero: 3 hosts
  // done after 0 s report 3000 hosts/s, and 120 hosts after 1.5 s report 80.
  const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
  return "checked " + std::to_string(done) + " of " + std::to_string(total) + " hosts, " +
         std::to_string(failed) + " failed, " +
         std::to_string(std::llround(static_cast<double>(done) / seconds)) + " hosts/s";
}

}  // namespace tallyvane::envelope_open
