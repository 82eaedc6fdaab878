/*
 * Runs runPowerShell end to end against a fake powershell whose behaviour the tests choose through
 * fake_.Set and FAKE_PS_* settings: a file to copy to standard output, an exit code, extra
 * standard-error bytes, or a mode that reports its arguments or its input. The RunnerTest fixture
 * gives each test its own scratch directory, where Scratch writes the bytes a test expects back.
 * Expectations that differ between platforms (the not-found text, the program's file name, the
 * PATH separator and how a file is made executable) come from runner_test.h. Together the tests
 * pin down byte-exact output, draining of both pipes, exit-status texts, the PATH search and how
 * the command text is passed.
 */
#include "hostinfo/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "hostinfo/queries.h"
#include "tests/hostinfo/runner_test.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"
#include "tests/support/files.h"

namespace tallyvane::hostinfo {
namespace {

using tallyvane::testing::FakePowerShellEnv;
using tallyvane::testing::NativePath;
using tallyvane::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace tallyvane::hostinfo::testing;

class RunnerTest : public ::testing::Test {
 protected:
  // Writes `bytes` to a scratch file and returns its path.
  std::string Scratch(std::string_view name, std::string_view bytes) {
    // The name is placed in dir_, so each test's files stay apart from every other test's.
    const std::string path = dir_.File(name);
    tallyvane::testing::WriteFile(path, bytes);
    return path;
  }

  TempDir dir_{"runner"};
  FakePowerShellEnv fake_{FAKE_POWERSHELL_DIR};
};

TEST_F(RunnerTest, HandsBackStandardOutputByteForByte) {
  std::string bytes;
  // Every byte value, plus lone and paired CR and LF and 0x1A, must come back unchanged. This
  // rules out any newline or end-of-file translation on the pipe.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  bytes += "\r\n\n\r\x1a";
  fake_.Set("FAKE_PS_UUID_FILE", Scratch("out", bytes));
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, bytes);
}

TEST_F(RunnerTest, EmptyOutputIsASuccess) {
  // No output file is set for this query, so the child writes nothing, and that empty result must
  // still count as success rather than an error.
  Result<std::string> out = runPowerShell(kAdapterQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
}

// Both streams hold far more than a pipe buffer: a runner that read them one
// after the other would wait forever.
TEST_F(RunnerTest, DrainsALargeStandardErrorWhileReadingOutput) {
  std::string big;
  // This puts 3u << 20 bytes, 3 MiB, on standard output and 2 << 20 bytes, 2 MiB, on standard
  // error.
  for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + "\n";
  fake_.Set("FAKE_PS_UUID_FILE", Scratch("big", big));
  fake_.Set("FAKE_PS_STDERR_BYTES", std::to_string(2 << 20));
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->size(), big.size());
  // The size check above gives a short failure message. Comparing with == inside EXPECT_TRUE keeps
  // a mismatch from printing both multi-megabyte strings.
  EXPECT_TRUE(*out == big);
}

TEST_F(RunnerTest, NonZeroExitCodeFailsAndDropsTheOutput) {
  // The child prints a valid UUID, so a failure here comes only from its exit code, not from
  // missing output.
  fake_.Set("FAKE_PS_UUID_FILE", Scratch("out", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n"));
  for (const char* code : {"1", "2", "97", "255"}) {
    tallyvane::testing::ScopedEnv exit_code("FAKE_PS_UUID_EXIT", code);
    Result<std::string> out = runPowerShell(kUuidQuery);
    ASSERT_FALSE(out) << code;
    EXPECT_EQ(out.error().message(), std::string("exit status ") + code);
  }
}

TEST_F(RunnerTest, SearchesOnlyThePathDirectories) {
  // The fake sits in the working directory, but PATH does not list it.
  tallyvane::testing::ScopedCurrentDir cwd(NativePath(FAKE_POWERSHELL_DIR));
  // One pass sets PATH to the scratch directory, which holds no program, and the other passes no
  // value. Each must give the not-found text even though the working directory holds the fake.
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(dir_.path().string()), std::optional<std::string>()}) {
    tallyvane::testing::ScopedEnv env("PATH", path);
    Result<std::string> out = runPowerShell(kUuidQuery);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), kNotFoundText);
  }
}

TEST_F(RunnerTest, SkipsDirectoriesWithTheProgramsNameAndTakesTheFirstFile) {
  const std::filesystem::path first = dir_.path() / "first";
  // The first PATH entry holds a directory named like the program, which must be passed over. The
  // fake sits in the second entry, and the third holds a file that cannot run. A successful
  // "found" result proves the search stopped at the second entry.
  std::filesystem::create_directories(first / kProgramFile);
  fake_.Set("PATH", first.string() + kPathListSeparator + NativePath(FAKE_POWERSHELL_DIR) +
                        kPathListSeparator + dir_.path().string());
  // A later directory's file is never reached.
  const std::string later = (dir_.path() / kProgramFile).string();
  tallyvane::testing::WriteFile(later, "not a program\n");
  MarkExecutable(later);
  fake_.Set("FAKE_PS_UUID_FILE", Scratch("out", "found\r\n"));
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "found\r\n");
}

TEST_F(RunnerTest, AFileTheSystemCannotStartFailsWithItsFullPath) {
  const std::string program = (dir_.path() / kProgramFile).string();
  tallyvane::testing::WriteFile(program, "not a program\n");
  MarkExecutable(program);
  fake_.Set("PATH", dir_.path().string());
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_FALSE(out);
  // Only a non-empty reason after the prefix is required here, since that text comes from the
  // system. The POSIX-only test checks the exact wording.
  const std::string prefix = "fork/exec " + program + ": ";
  EXPECT_THAT(out.error().message(), StartsWith(prefix));
  EXPECT_GT(out.error().message().size(), prefix.size());
}

// The fake prints the argument vector it was given and, on Windows, its raw
// command line.
TEST_F(RunnerTest, PassesTheCommandTextAsTheOneArgument) {
  fake_.Set("FAKE_PS_MODE", "args");
  // The texts cover quotes, backslashes including a trailing one, an empty string and a tab. Each
  // must arrive whole as argv[1] with no argv[2], so even the empty text still counts as one
  // argument.
  for (std::string_view text :
       {kUuidQuery, std::string_view(R"(say "hi" to C:\dir\ and \\server\)"), std::string_view(""),
        std::string_view("tab\there")}) {
    Result<std::string> out = runPowerShell(text);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_THAT(*out, StartsWith("argv[0]=powershell\nargv[1]=" + std::string(text) + "\nraw="))
        << text;
    EXPECT_THAT(*out, ::testing::Not(HasSubstr("argv[2]")));
  }
}

TEST_F(RunnerTest, StandardInputIsTheNullDevice) {
  // This process is fed text on its own standard input. In stdin mode the fake reports what it
  // reads, so an empty result shows the child received none of that text.
  tallyvane::testing::ScopedStdinFeed feed("input meant for this test program\n");
  fake_.Set("FAKE_PS_MODE", "stdin");
  Result<std::string> out = runPowerShell(kUuidQuery);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
}

}  // namespace
}  // namespace tallyvane::hostinfo
