/*
 * Supplies the POSIX values that runner_test.h declares: the "$PATH" not-found text, the bare
 * program name, a colon separator, and chmod to mode 0755 to mark a file executable. It then adds
 * runner tests that only hold on POSIX: a child ended by a signal, a non-executable file skipped
 * during the search, a file the system refuses to start with "exec format error", and an empty
 * PATH entry meaning the working directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "hostinfo/queries.h"
#include "hostinfo/runner.h"
#include "tests/hostinfo/runner_test.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"
#include "tests/support/files.h"

namespace tallyvane::hostinfo {
namespace testing {

const char kNotFoundText[] = R"(exec: "powershell": executable file not found in $PATH)";
const char kProgramFile[] = "powershell";
const char kPathListSeparator[] = ":";

void MarkExecutable(const std::string& path) { ::chmod(path.c_str(), 0755); }

}  // namespace testing

namespace {

using tallyvane::testing::FakePowerShellEnv;
using tallyvane::testing::TempDir;
using namespace tallyvane::hostinfo::testing;

TEST(RunnerPosixTest, AChildEndedBySignalNamesTheSignal) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  fake.Set("FAKE_PS_MODE", "signal");
  // The expected text is the lower-cased system description of each signal, with no exit status.
  for (const auto& [number, text] :
       {std::pair{"9", "signal: killed"}, std::pair{"15", "signal: terminated"}}) {
    tallyvane::testing::ScopedEnv signal("FAKE_PS_SIGNAL", number);
    Result<std::string> out = runPowerShell(kUuidQuery);
    ASSERT_FALSE(out) << number;
    EXPECT_EQ(out.error().message(), text);
  }
}

TEST(RunnerPosixTest, SkipsFilesThatAreNotExecutable) {
  TempDir dir("runner");
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  // The script first in PATH would print "wrong" if it ran. Mode 0644 makes the search skip it and
  // use the fake in the second entry, which prints nothing for this query.
  tallyvane::testing::WriteFile(dir.File("powershell"), "#!/bin/sh\necho wrong\n");
  ::chmod(dir.File("powershell").c_str(), 0644);
  fake.Set("PATH", dir.path().string() + ":" + FAKE_POWERSHELL_DIR);
  Result<std::string> out = runPowerShell(kAdapterQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
}

TEST(RunnerPosixTest, AFileThatIsNoProgramGivesTheSystemsReason) {
  TempDir dir("runner");
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  // The literal is split because a hex escape takes every hex digit after it, and "\x7fE" would
  // swallow the E.
  tallyvane::testing::WriteFile(dir.File("powershell"),
                                "\x7f"
                                "ELF garbage");
  MarkExecutable(dir.File("powershell"));
  fake.Set("PATH", dir.path().string());
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_FALSE(out);
  // The system's refusal to load the file surfaces as "exec format error" after the full path that
  // was tried.
  EXPECT_EQ(out.error().message(), "fork/exec " + dir.File("powershell") + ": exec format error");
}

// An empty PATH entry means the working directory, as in the shell.
TEST(RunnerPosixTest, AnEmptyPathEntryIsTheWorkingDirectory) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  tallyvane::testing::ScopedCurrentDir cwd(FAKE_POWERSHELL_DIR);
  // The working directory is the fake's directory, and the only entry that can reach it is the
  // empty one between the two colons.
  fake.Set("PATH", "/nonexistent::/nonexistent2");
  Result<std::string> out = runPowerShell(kAdapterQuery);
  ASSERT_TRUE(out) << out.error().message();
}

}  // namespace
}  // namespace tallyvane::hostinfo
