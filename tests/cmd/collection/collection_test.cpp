// The collection program end to end, run in a scratch working directory
// with the fake powershell on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/commit_hash.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"
#include "tests/support/files.h"

namespace tallyvane::collection {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using ::testing::HasSubstr;
using testing::NativePath;
using testing::ReadFile;
using ::testing::StartsWith;

// Exact command text the program hands to powershell for its UUID query. The fake logs each
// command it receives, one per line, and Runs() compares that log with these strings, so the two
// must match character for character.
constexpr char kUuidQuery[] =
    "Get-CimInstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty UUID";
// Adapter query text. A successful run sends it twice, once at start-up for the MAC address and
// once for the report, and the fake answers the two from separate fixture variables.
constexpr char kAdapterQuery[] =
    "Get-NetAdapter | Select-Object Name, InterfaceDescription,MacAddress | ConvertTo-Json";

// Path of a canned query answer under QUERY_FIXTURE_DIR, in native form; these paths reach the
// fake through its FAKE_PS_* file variables.
std::string QueryFixture(std::string_view name) {
  return NativePath(std::string(QUERY_FIXTURE_DIR) + "/" + std::string(name));
}

// Puts commitHash in place of the first "@COMMIT@" (8 characters). A fixture without the marker
// comes back as it is, and a second marker would stay unreplaced.
std::string ExpectedReport(std::string_view name) {
  std::string text =
      ReadFile(NativePath(std::string(REPORT_FIXTURE_DIR) + "/" + std::string(name)));
  const std::size_t at = text.find("@COMMIT@");
  if (at != std::string::npos) text.replace(at, 8, commitHash);
  return text;
}

// A scratch working directory (work/) beside the capture files and the fake's
// log, so the program's directory holds nothing but what it writes.
class CollectionTest : public ::testing::Test {
 protected:
  // work_ is initialised from dir_.path(), so dir_ must stay declared before it. The log goes to
  // dir_ rather than work_, and every test starts with the good UUID fixture unless a case
  // overrides it.
  CollectionTest() {
    fs::create_directory(work_);
    fake_.Set("FAKE_PS_LOG", dir_.File("powershell.log"));
    fake_.Set("FAKE_PS_UUID_FILE", QueryFixture("uuid.txt"));
  }

  // The child starts with work_ as its current directory, so collection.txt lands there. An exit
  // code without a value is recorded as a failure, but the result is still returned so the
  // caller's checks run.
  ChildResult Run() {
    testing::ScopedCurrentDir cwd(work_);
    ChildResult result = testing::RunChild(NativePath(COLLECTION_EXE), dir_.path());
    EXPECT_TRUE(result.exit_code.has_value());
    return result;
  }

  // The command texts the fake received, one per run.
  std::string Runs() { return ReadFile(dir_.File("powershell.log")); }

  fs::path Report() const { return work_ / "collection.txt"; }

  testing::TempDir dir_{"collection"};
  fs::path work_ = dir_.path() / "work";
  testing::FakePowerShellEnv fake_{FAKE_POWERSHELL_DIR};
};

// Each case runs the program once: the fake answers the start-up adapter query from first_adapters
// and the report's query from second_adapters. The run must exit 0, print nothing, write exactly
// the fixture report and log the three queries in order.
TEST_F(CollectionTest, WritesTheReportAfterThreeQueries) {
  const struct {
    const char* first_adapters;   // start-up query
    const char* second_adapters;  // the report's own query
    const char* report;
  } cases[] = {
      {"adapters_two.json", "adapters_two.json", "report_two.txt"},
      {"adapters_all_virtual.json", "adapters_all_virtual.json", "report_all_virtual.txt"},
      {"adapters_empty.json", "adapters_empty.json", "report_empty.txt"},
      {"adapters_null.json", "adapters_null.json", "report_null.txt"},
      {"adapters_mixed.json", "adapters_mixed.json", "report_mixed.txt"},
      {"adapters_single.json", "adapters_single.json", "report_single.txt"},
      // Adapters that change between the two queries: both sections as found.
      {"adapters_two.json", "adapters_mixed.json", "report_changed.txt"},
  };
  const std::string three_runs =
      std::string(kUuidQuery) + "\n" + kAdapterQuery + "\n" + kAdapterQuery + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    testing::ScopedEnv first("FAKE_PS_ADAPTERS_FILE", QueryFixture(c.first_adapters));
    testing::ScopedEnv second("FAKE_PS_ADAPTERS2_FILE", QueryFixture(c.second_adapters));
    // Both files are removed so each case sees only its own log and report; removing a file that
    // is not there is not an error.
    fs::remove(dir_.File("powershell.log"));
    fs::remove(Report());
    ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 0u) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(Report()), ExpectedReport(c.report));
    EXPECT_EQ(Runs(), three_runs);
  }
}

// The existing file is far longer than any report, so an exact match shows the program truncates
// it instead of overwriting only its start.
TEST_F(CollectionTest, CutsALongerExistingReport) {
  fake_.Set("FAKE_PS_ADAPTERS_FILE", QueryFixture("adapters_two.json"));
  testing::WriteFile(Report(), std::string(100000, 'x'));
  ChildResult r = Run();
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(ReadFile(Report()), ExpectedReport("report_two.txt"));
}

// The second adapter query fails either by exit status or by unparsable output. The program then
// exits 1 with the message on standard output, leaves the earlier report untouched, and has still
// sent all three queries.
TEST_F(CollectionTest, SecondAdapterQueryFailureLeavesTheOldReport) {
  fake_.Set("FAKE_PS_ADAPTERS_FILE", QueryFixture("adapters_two.json"));
  const struct {
    const char* file;
    const char* exit_code;
    const char* message;
  } cases[] = {
      {"adapters_two.json", "1",
       "failed to get host interface: [getWindowsInterfaces]: failed to get interface "
       "information: exit status 1"},
      {"adapters_garbage.json", "0",
       "failed to get host interface: [getWindowsInterfaces]: failed to Unmarshal json: invalid "
       "character 'G' looking for beginning of value"},
  };
  // Written once before the loop, so each case also shows that the previous case left it
  // unchanged.
  testing::WriteFile(Report(), "the previous report\n");
  for (const auto& c : cases) {
    testing::ScopedEnv file("FAKE_PS_ADAPTERS2_FILE", QueryFixture(c.file));
    // Exit status "0" with the garbage file separates a JSON failure from a failed command.
    testing::ScopedEnv code("FAKE_PS_ADAPTERS2_EXIT", c.exit_code);
    fs::remove(dir_.File("powershell.log"));
    ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.out, c.message);  // no line feed
    EXPECT_EQ(ReadFile(Report()), "the previous report\n");
    EXPECT_EQ(Runs(), std::string(kUuidQuery) + "\n" + kAdapterQuery + "\n" + kAdapterQuery + "\n");
  }
}

TEST_F(CollectionTest, AReportNameThatIsADirectoryFailsToOpen) {
  fake_.Set("FAKE_PS_ADAPTERS_FILE", QueryFixture("adapters_two.json"));
  fs::create_directory(Report());
  ChildResult r = Run();
  EXPECT_EQ(r.exit_code, 1u);
  // The message names collection.txt relative to work_, the child's working directory.
  EXPECT_EQ(r.out, "failed to create output text: open collection.txt: is a directory");
}

TEST_F(CollectionTest, AReadOnlyReportIsLeftAlone) {
  fake_.Set("FAKE_PS_ADAPTERS_FILE", QueryFixture("adapters_two.json"));
  testing::WriteFile(Report(), "read-only report\n");
  fs::permissions(Report(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Whoever may write anyway (root on POSIX) cannot see the failure.
  if (std::FILE* probe = std::fopen(Report().string().c_str(), "r+")) {
    std::fclose(probe);
    GTEST_SKIP() << "this user may write read-only files";
  }
  ChildResult r = Run();
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_THAT(r.out, StartsWith("failed to create output text: open collection.txt: "));
  // Only the prefix and the word denied are pinned; the rest of the error text is not checked.
  EXPECT_THAT(r.out, HasSubstr("denied"));
  EXPECT_EQ(ReadFile(Report()), "read-only report\n");
}

// Start-up failures end the program before its main routine: status 2, the
// message on standard error, no report file.
TEST_F(CollectionTest, StartUpFailuresStopWithStatus2AndNoReport) {
  // UUID rows change only the UUID query and keep good adapters. Adapter rows keep uuid.txt and
  // vary the adapter answer; one row reuses uuid_short.txt as adapter output, so the JSON parser
  // runs out of input.
  const struct {
    const char* uuid_file;
    const char* uuid_exit;
    const char* adapters_file;
    const char* adapters_exit;
    const char* message;
  } cases[] = {
      {"uuid.txt", "1", "adapters_two.json", "0", "Failed to get uuid: exit status 1"},
      {"uuid_lf.txt", "0", "adapters_two.json", "0", "Failed to get uuid: invalid UUID length: 35"},
      {"uuid_line_end_only.txt", "0", "adapters_two.json", "0",
       "Failed to get uuid: invalid UUID length: 0"},
      {"uuid_bad_urn.txt", "0", "adapters_two.json", "0",
       R"(Failed to get uuid: invalid urn prefix: "urn:uuix:")"},
      {"uuid_bad_format.txt", "0", "adapters_two.json", "0",
       "Failed to get uuid: invalid UUID format"},
      {"uuid_short.txt", "0", "adapters_two.json", "0",
       "Failed to get uuid: invalid UUID output: missing line end"},
      {"uuid.txt", "0", "adapters_two.json", "1",
       "Failed to get mac address: [getWindowsMacAddress]: [getWindowsInterfaces]: failed to get "
       "interface information: exit status 1"},
      {"uuid.txt", "0", "uuid_short.txt", "0",
       "Failed to get mac address: [getWindowsMacAddress]: [getWindowsInterfaces]: failed to "
       "Unmarshal json: unexpected end of JSON input"},
      {"uuid.txt", "0", "adapters_bad_mac.json", "0",
       "Failed to get mac address: [getWindowsMacAddress]: address 00-1A-2B: invalid MAC address"},
      {"uuid.txt", "0", "adapters_empty_mac.json", "0",
       "Failed to get mac address: [getWindowsMacAddress]: invalid MAC address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    testing::ScopedEnv uuid_file("FAKE_PS_UUID_FILE", QueryFixture(c.uuid_file));
    testing::ScopedEnv uuid_exit("FAKE_PS_UUID_EXIT", c.uuid_exit);
    testing::ScopedEnv adapters_file("FAKE_PS_ADAPTERS_FILE", QueryFixture(c.adapters_file));
    testing::ScopedEnv adapters_exit("FAKE_PS_ADAPTERS_EXIT", c.adapters_exit);
    fs::remove(dir_.File("powershell.log"));
    ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 2u);
    // Only the start of standard error is pinned: "fatal: ", the message and a blank line.
    EXPECT_THAT(r.err, StartsWith("fatal: " + std::string(c.message) + "\n\n"));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(Report()));
    // The UUID query comes first; the adapter query runs only after it succeeded.
    const bool uuid_failed = std::string_view(c.message).starts_with("Failed to get uuid");
    // For example, the invalid-MAC rows expect two log lines, UUID then adapter, while the
    // uuid_bad_urn row expects the UUID line alone.
    EXPECT_EQ(Runs(), std::string(kUuidQuery) + "\n" +
                          (uuid_failed ? "" : kAdapterQuery + std::string("\n")));
  }
}

TEST_F(CollectionTest, NoPowerShellStopsTheStartUp) {
  // PATH now names only the scratch directory, which holds no powershell, so the first query, the
  // UUID one, cannot start. The directory list at the end of the message is not pinned.
  fake_.Set("PATH", dir_.path().string());
  ChildResult r = Run();
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_THAT(r.err, StartsWith("fatal: Failed to get uuid: exec: \"powershell\": executable file "
                                "not found in "));
  EXPECT_FALSE(fs::exists(Report()));
}

}  // namespace
}  // namespace tallyvane::collection
