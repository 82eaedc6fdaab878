/*
 * Checks BuildReport in process against the report fixtures the program test also reads. Each case
 * renders an inventory and host info with a constant commit text. The result must equal, byte for
 * byte, the fixture with its @COMMIT@ marker replaced by that same text.
 */
#include "cmd/collection/report.h"

#include <gtest/gtest.h>

#include "tests/support/env.h"
#include "tests/support/files.h"

namespace tallyvane::collection {
namespace {

using hostinfo::winNic;

// A constant 40-character hex text, so the expected report does not depend on the commit the build
// was made from.
constexpr char kCommit[] = "0123456789abcdef0123456789abcdef01234567";

std::string Expected(std::string_view fixture) {
  std::string text = testing::ReadFile(
      testing::NativePath(std::string(REPORT_FIXTURE_DIR) + "/" + std::string(fixture)));
  const std::size_t at = text.find("@COMMIT@");
  if (at != std::string::npos) text.replace(at, 8, kCommit);
  return text;
}

TEST(BuildReportTest, MatchesTheFixturesByteForByte) {
  const std::string uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  const struct {
    const char* fixture;
    hostinfo::Inventory inventory;
    hostinfo::HostInfo host;
  } cases[] = {
      {"report_two.txt",
       std::vector<winNic>{
           {"\u30a4\u30fc\u30b5\u30cd\u30c3\u30c8", "Intel(R) Ethernet Connection (7) I219-V",
            "00-1A-2B-3C-4D-5E"},
           {"vEthernet (Default Switch)", "Hyper-V Virtual Ethernet Adapter", "00-15-5D-01-02-03"}},
       {std::vector<std::string>{"00:1a:2b:3c:4d:5e"}, uuid}},
      {"report_empty.txt", std::vector<winNic>{}, {std::nullopt, uuid}},
      {"report_null.txt", std::nullopt, {std::nullopt, uuid}},
  };
  // Null and empty adapter lists are separate cases (std::nullopt against an empty vector), each
  // checked against its own fixture.
  for (const auto& c : cases) {
    const std::string expected = Expected(c.fixture);
    // An empty expected text means the fixture was not read; stopping here keeps an empty report
    // from matching it.
    ASSERT_FALSE(expected.empty()) << c.fixture;
    EXPECT_EQ(BuildReport(c.inventory, c.host, kCommit), expected) << c.fixture;
  }
}

}  // namespace
}  // namespace tallyvane::collection
