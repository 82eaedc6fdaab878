/*
 * Checks the fleet report formatters: one JSON or CSV line for each HostOutcome, the FleetSummary
 * that Summarize builds from a batch of outcomes, its text and JSON renderings and its clean()
 * verdict, and the progress and duration strings. Answered and Failed build outcomes so each case
 * states only a host, a UUID, an optional MAC list or an error. The expected strings pin exact
 * output, including the escaping rules of each format and the order in which shared groups appear.
 */
#include "cmd/envelope-open/fleet_report.h"

#include <gtest/gtest.h>

#include <string>

#include "cmd/envelope-open/fleet_check.h"

namespace tallyvane::envelope_open {
namespace {

constexpr char kUuidA[] = "6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b";
constexpr char kUuidB[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
// Summarize treats this UUID as a known placeholder, as the expected summaries show, so it is
// reported even on a single host.
constexpr char kBoard[] = "03000200-0400-0500-0006-000700080009";

// An answered host has an empty error string; leaving out macs gives nullopt, which JSON writes as
// null and CSV as an empty field.
HostOutcome Answered(std::string host, std::string uuid,
                     std::optional<std::vector<std::string>> macs = std::nullopt) {
  return {std::move(host), Identity{std::move(uuid), std::move(macs)}, ""};
}
// A failed host carries no identity, only its error text.
HostOutcome Failed(std::string host, std::string error) {
  return {std::move(host), std::nullopt, std::move(error)};
}

// CSV joins MAC addresses with a space, and wraps an error holding a comma or a quote in double
// quotes, doubling each inner quote; JSON escapes the same quote with a backslash instead. A
// bracketed IPv6 host with its port passes through both formats unchanged.
TEST(FleetReport, WritesOneJsonOrCsvLinePerHost) {
  struct Case {
    HostOutcome outcome;
    std::string json, csv;
  };
  const Case cases[] = {
      {Answered("web1", kUuidA, std::vector<std::string>{"00:1a:2b:3c:4d:5e", "f0:de:f1:12:34:56"}),
       R"({"host":"web1","ok":true,"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b",)"
       R"("mac_addresses":["00:1a:2b:3c:4d:5e","f0:de:f1:12:34:56"],"error":null})",
       "web1,true,6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b,00:1a:2b:3c:4d:5e f0:de:f1:12:34:56,"},
      {Answered("[::1]:18081", kUuidA),
       R"({"host":"[::1]:18081","ok":true,"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b",)"
       R"("mac_addresses":null,"error":null})",
       "[::1]:18081,true,6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b,,"},
      {Failed("web2:8080", "HTTP status 404, expected 200"),
       R"({"host":"web2:8080","ok":false,"uuid":null,"mac_addresses":null,)"
       R"("error":"HTTP status 404, expected 200"})",
       R"(web2:8080,false,,,"HTTP status 404, expected 200")"},
      {Failed("web3", "envelope: expected the member \"encrypted\" at offset 1"),
       R"({"host":"web3","ok":false,"uuid":null,"mac_addresses":null,)"
       R"("error":"envelope: expected the member \"encrypted\" at offset 1"})",
       R"(web3,false,,,"envelope: expected the member ""encrypted"" at offset 1")"},
  };
  for (const Case& c : cases) {
    // The expected strings leave out the line feed, because each formatter ends its line with one.
    EXPECT_EQ(JsonLine(c.outcome), c.json + "\n");
    EXPECT_EQ(CsvLine(c.outcome), c.csv + "\n");
  }
  // The header names the columns in the same order as each CsvLine fills them.
  EXPECT_EQ(CsvHeader(), "host,ok,uuid,mac_addresses,error\n");
}

// Nine outcomes, one failed: kUuidA on b, e and f makes the largest group and comes first. The two
// groups of two appear with 03000200… before 0f1e2d3c…, which is UUID text order and not the order
// in which the UUIDs first appear. Host b repeats its own MAC and is not reported, while
// 02:00:00:00:00:01 on a and d is. The all-f UUID on h alone is listed only under placeholders.
TEST(FleetReport, SummaryNamesSharedUuidsMacsAndPlaceholders) {
  const std::vector<HostOutcome> outcomes = {
      Answered("a", kUuidB, std::vector<std::string>{"02:00:00:00:00:01"}),
      Answered("b", kUuidA, std::vector<std::string>{"02:00:00:00:00:02", "02:00:00:00:00:02"}),
      Failed("c", "no answer within 5 s"),
      Answered("d", kBoard, std::vector<std::string>{"02:00:00:00:00:01"}),
      Answered("e", kUuidA),
      Answered("f", kUuidA, std::vector<std::string>{"02:00:00:00:00:03"}),
      Answered("g", kBoard),
      Answered("h", "ffffffff-ffff-ffff-ffff-ffffffffffff"),
      Answered("i", kUuidB),
  };
  const FleetSummary summary = Summarize(outcomes);
  // Not clean for two reasons at once: host c failed, and identities are shared.
  EXPECT_FALSE(summary.clean());
  EXPECT_EQ(SummaryText(summary),
            "9 hosts checked: 8 answered, 1 failed\n"
            "shared UUIDs (3):\n"
            "  6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b on 3 hosts: b, e, f\n"
            "  03000200-0400-0500-0006-000700080009 (known placeholder) on 2 hosts: d, g\n"
            "  0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 on 2 hosts: a, i\n"
            "shared MAC addresses (1):\n"
            "  02:00:00:00:00:01 on 2 hosts: a, d\n"
            "known placeholder UUIDs (2):\n"
            "  03000200-0400-0500-0006-000700080009 on 2 hosts: d, g\n"
            "  ffffffff-ffff-ffff-ffff-ffffffffffff on 1 host: h\n");
  // The JSON form carries the same groups in the same order, with the placeholder mark as a
  // boolean member.
  EXPECT_EQ(
      json::ToJson(summary),
      R"({"hosts":9,"answered":8,"failed":1,"shared_uuids":[)"
      R"({"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b","placeholder":false,"hosts":["b","e","f"]},)"
      R"({"uuid":"03000200-0400-0500-0006-000700080009","placeholder":true,"hosts":["d","g"]},)"
      R"({"uuid":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","placeholder":false,"hosts":["a","i"]}],)"
      R"("shared_mac_addresses":[{"mac_address":"02:00:00:00:00:01","hosts":["a","d"]}],)"
      R"("placeholder_uuids":[)"
      R"({"uuid":"03000200-0400-0500-0006-000700080009","hosts":["d","g"]},)"
      R"({"uuid":"ffffffff-ffff-ffff-ffff-ffffffffffff","hosts":["h"]}]})");
}

TEST(FleetReport, CleanOnlyWhenEveryHostAnsweredAndNothingIsShared) {
  // Two answered hosts with different UUIDs and no MAC lists share nothing, so the summary is
  // clean.
  const FleetSummary clean = Summarize({Answered("a", kUuidA), Answered("b", kUuidB)});
  EXPECT_TRUE(clean.clean());
  EXPECT_EQ(SummaryText(clean),
            "2 hosts checked: 2 answered, 0 failed\nno shared UUIDs or MAC addresses\n");
  // A placeholder on one host is reported but shares nothing.
  const FleetSummary lone_placeholder = Summarize({Answered("a", kBoard)});
  EXPECT_TRUE(lone_placeholder.clean());
  // With a count of 1 the text says "host", not "hosts", and the "no shared" line still comes
  // before the placeholder section.
  EXPECT_EQ(SummaryText(lone_placeholder),
            "1 host checked: 1 answered, 0 failed\nno shared UUIDs or MAC addresses\n"
            "known placeholder UUIDs (1):\n  " +
                std::string(kBoard) + " on 1 host: a\n");
  // A single failure is enough to make a summary not clean, even with nothing shared.
  EXPECT_FALSE(Summarize({Answered("a", kUuidA), Failed("b", "x")}).clean());
  // An empty batch still writes every member, with zero counts and empty arrays.
  EXPECT_EQ(json::ToJson(Summarize({})),
            R"({"hosts":0,"answered":0,"failed":0,"shared_uuids":[],"shared_mac_addresses":[],)"
            R"("placeholder_uuids":[]})");
}

TEST(FleetReport, ProgressAndDurations) {
  // The rate is checked hosts over elapsed time: 120 hosts in 1.5 s gives 80 hosts/s.
  EXPECT_EQ(ProgressLine(120, 300, 4, std::chrono::milliseconds(1500)),
            "checked 120 of 300 hosts, 4 failed, 80 hosts/s");
  // With zero elapsed time the rate is printed as 0 hosts/s.
  EXPECT_EQ(ProgressLine(0, 3, 0, std::chrono::milliseconds(0)),
            "checked 0 of 3 hosts, 0 failed, 0 hosts/s");
  // Milliseconds print as seconds without trailing zeros: 500 gives 0.5, 1250 gives 1.25, 1 gives
  // 0.001, and whole seconds have no decimal point.
  const std::pair<int, std::string> durations[] = {
      {5000, "5 s"}, {500, "0.5 s"}, {1250, "1.25 s"}, {1, "0.001 s"}, {3600000, "3600 s"}};
  for (const auto& [ms, text] : durations) {
    EXPECT_EQ(FormatSeconds(std::chrono::milliseconds(ms)), text);
  }
}

}  // namespace
}  // namespace tallyvane::envelope_open
