/*
 * Supplies the Windows values that runner_test.h declares: the "%PATH%" not-found text,
 * "powershell.exe", a semicolon separator, and a MarkExecutable that does nothing. It then adds
 * runner tests that only hold on Windows: the raw command line the child receives, exit codes
 * above the signed 32-bit range, the PATHEXT order, and a quoted PATH entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "hostinfo/queries.h"
#include "hostinfo/runner.h"
#include "tests/hostinfo/runner_test.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"
#include "tests/support/files.h"

namespace tallyvane::hostinfo {
namespace testing {

const char kNotFoundText[] = R"(exec: "powershell": executable file not found in %PATH%)";
const char kProgramFile[] = "powershell.exe";
const char kPathListSeparator[] = ";";

void MarkExecutable(const std::string&) {}

}  // namespace testing

namespace {

using tallyvane::testing::FakePowerShellEnv;
using tallyvane::testing::NativePath;
using tallyvane::testing::TempDir;
using ::testing::StartsWith;
using namespace tallyvane::hostinfo::testing;

TEST(RunnerWindowsTest, TheCommandLineIsTheBareNameAndTheQuotedText) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  fake.Set("FAKE_PS_MODE", "args");
  // The command line starts with the bare name "powershell" rather than the full path, then one
  // space and the quoted text. In the second case the inner quotes are escaped, the backslash
  // before the space stays single, and the trailing one is doubled before the closing mark.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kUuidQuery), "powershell \"" + std::string(kUuidQuery) + "\""},
      {R"(a "b" c\ d\)", R"(powershell "a \"b\" c\ d\\")"},
  };
  for (const auto& [text, raw] : cases) {
    Result<std::string> out = runPowerShell(text);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_THAT(*out, ::testing::EndsWith("\nraw=" + std::string(raw) + "\n"));
  }
}

TEST(RunnerWindowsTest, ExitCodesAreUnsigned32Bit) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  // 3221225477 exceeds 2147483647, so it only appears in full when the exit code is read as
  // unsigned.
  fake.Set("FAKE_PS_UUID_EXIT", "3221225477");
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "exit status 3221225477");
}

TEST(RunnerWindowsTest, PathextChoosesTheExtensionsInOrder) {
  TempDir dir("pathext");
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  // The directory holds a working copy of the fake as powershell.exe and a text file named
  // powershell.com that the system cannot start. Which one is tried first shows the extension
  // order.
  std::filesystem::copy_file(NativePath(FAKE_POWERSHELL_DIR) + "\\powershell.exe",
                             dir.File("powershell.exe"));
  tallyvane::testing::WriteFile(dir.File("powershell.com"), "not a program\r\n");
  fake.Set("PATH", dir.path().string());
  const std::string com_failure = "fork/exec " + dir.File("powershell.com") + ": ";
  // Unset or empty PATHEXT uses the default list, where .com comes first, so the search fails on
  // the .com file. ".EXE;.COM" and "exe" reach the real .exe first. ".xyz;.bat" matches neither
  // file and gives the not-found text. An empty failure string means success is expected.
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {std::nullopt, com_failure},  // unset: .com before .exe
      {"", com_failure},
      {".EXE;.COM", ""},
      {"exe", ""},  // a missing dot is supplied
      {".xyz;.bat", kNotFoundText},
  };
  for (const auto& [pathext, failure] : cases) {
    tallyvane::testing::ScopedEnv env("PATHEXT", pathext);
    Result<std::string> out = runPowerShell(kAdapterQuery);
    if (failure.empty()) {
      EXPECT_TRUE(out) << pathext.value_or("(unset)") << ": " << out.error().message();
    } else {
      ASSERT_FALSE(out) << pathext.value_or("(unset)");
      EXPECT_THAT(out.error().message(), StartsWith(std::string(failure)));
    }
  }
}

TEST(RunnerWindowsTest, AQuotedPathEntryIsOneDirectory) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  // The quotation marks around the fake's directory are removed, so it is searched as one
  // directory, and the missing directories on either side are skipped.
  fake.Set("PATH", "C:\\nonexistent;\"" + NativePath(FAKE_POWERSHELL_DIR) + "\";C:\\other");
  Result<std::string> out = runPowerShell(kAdapterQuery);
  EXPECT_TRUE(out) << out.error().message();
}

}  // namespace
}  // namespace tallyvane::hostinfo
