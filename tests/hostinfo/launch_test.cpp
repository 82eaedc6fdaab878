// The runner's search, command-line quoting and texts, without starting a
// program.
#include "hostinfo/launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyvane::hostinfo {
namespace {

using Files = std::vector<std::string>;
using WideFiles = std::vector<std::wstring>;

TEST(LaunchTest, PosixSearchTriesEachPathEntryInOrder) {
  const struct {
    const char* path;
    Files files;
  } cases[] = {
      {"/usr/bin:/bin", {"/usr/bin/powershell", "/bin/powershell"}},
      // An empty entry is the working directory, as in the shell.
      {"/a::/b", {"/a/powershell", "./powershell", "/b/powershell"}},
      {":/a", {"./powershell", "/a/powershell"}},
      {"/a:", {"/a/powershell"}},
      {"", {}},
  };
  // Each entry is joined to the name with a slash. Empty entries before or between colons give
  // "./powershell", but the trailing colon in "/a:" adds nothing, and an empty PATH gives no
  // candidates at all.
  for (const auto& c : cases) EXPECT_EQ(PosixCandidates(c.path, "powershell"), c.files) << c.path;
}

// Double quotation marks group text that holds semicolons and are dropped wherever they stand, so
// Program" "Files becomes one entry "C:\Program Files". Repeated or trailing semicolons keep their
// empty entries, and an empty value gives one empty entry rather than none.
TEST(LaunchTest, WindowsListsSplitAtSemicolonsOutsideQuotes) {
  const struct {
    const wchar_t* value;
    WideFiles entries;
  } cases[] = {
      {L"C:\\a;C:\\b", {L"C:\\a", L"C:\\b"}},
      {L"\"C:\\x;y\";z", {L"C:\\x;y", L"z"}},
      {L"C:\\Program\" \"Files;;", {L"C:\\Program Files", L"", L""}},
      {L"", {L""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPathList(c.value), c.entries);
}

// Each entry is lower-cased, a missing dot is supplied ("exe" gives ".exe") and empty entries are
// dropped. An empty PATHEXT falls back to .com, .exe, .bat, .cmd in that order.
TEST(LaunchTest, PathextExtensionsAreLowerCaseWithTheirDot) {
  const struct {
    const wchar_t* pathext;
    WideFiles extensions;
  } cases[] = {
      {L"", {L".com", L".exe", L".bat", L".cmd"}},  // empty or unset
      {L".EXE;.COM", {L".exe", L".com"}},
      {L"exe;;.Bat;", {L".exe", L".bat"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecutableExtensions(c.pathext), c.extensions);
}

TEST(LaunchTest, WindowsSearchTriesEachExtensionWithinEachDirectory) {
  EXPECT_EQ(
      WindowsCandidates(L"C:\\a;;\"D:\\b;c\\\";E:/e/", L".exe;.com", L"powershell"),
      (WideFiles{L"C:\\a\\powershell.exe", L"C:\\a\\powershell.com", L"D:\\b;c\\powershell.exe",
                 L"D:\\b;c\\powershell.com", L"E:/e/powershell.exe", L"E:/e/powershell.com"}));
  // SplitPathList turns an empty value into one empty entry, and empty entries give no candidates,
  // so nothing is tried even though an empty PATHEXT would supply the default extensions.
  EXPECT_EQ(WindowsCandidates(L"", L"", L"powershell"), WideFiles{});
}

// Backslashes are literal except before a quotation mark, where each must be
// doubled and the mark itself escaped; those at the end are doubled because
// the closing quotation mark follows.
TEST(LaunchTest, QuotedArgumentsSurviveTheWindowsArgumentParsing) {
  // Each case comes back wrapped in quotation marks, even the empty one and those without spaces.
  // Traced for a\\"b: the two backslashes before the mark become four, and the mark becomes \",
  // giving a\\\\\"b inside the outer quotes.
  const struct {
    const wchar_t* argument;
    const wchar_t* quoted;
  } cases[] = {
      {L"", LR"("")"},
      {L"Get-NetAdapter | ConvertTo-Json", LR"("Get-NetAdapter | ConvertTo-Json")"},
      {LR"(say "hi")", LR"("say \"hi\"")"},
      {LR"(C:\dir\ and \\server\share)", LR"("C:\dir\ and \\server\share")"},
      {LR"(C:\dir\)", LR"("C:\dir\\")"},
      {LR"(a\"b)", LR"("a\\\"b")"},
      {LR"(a\\"b)", LR"("a\\\\\"b")"},
      {L"tab\there", L"\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.argument), c.quoted);
}

// Not-found texts name the variable that was searched, and start failures give the full path the
// system refused, followed by its reason.
TEST(LaunchTest, TextsForAProgramNotFoundNotStartedOrEndedBadly) {
  EXPECT_EQ(NotFoundError("powershell", "$PATH").message(),
            R"(exec: "powershell": executable file not found in $PATH)");
  EXPECT_EQ(NotFoundError("powershell", "%PATH%").message(),
            R"(exec: "powershell": executable file not found in %PATH%)");
  EXPECT_EQ(StartError("/tmp/x/powershell", "exec format error").message(),
            "fork/exec /tmp/x/powershell: exec format error");

  // Exit code 0 is success. Any other code becomes an error whose text prints the code as an
  // unsigned decimal, so 3221225477 is not shown as a negative number.
  EXPECT_TRUE(ExitCodeStatus(0));
  for (const auto& [code, text] :
       {std::pair{1u, "exit status 1"}, std::pair{255u, "exit status 255"},
        std::pair{3221225477u, "exit status 3221225477"}}) {
    Status status = ExitCodeStatus(code);
    ASSERT_FALSE(status) << code;
    EXPECT_EQ(status.error().message(), text);
  }

  // The bool appends " (core dumped)". "Killed" and "Segmentation fault" lose their capital, but
  // "CPU time limit exceeded" keeps its capitals, so the whole description is not simply
  // lower-cased.
  EXPECT_EQ(SignalError("Killed", false).message(), "signal: killed");
  EXPECT_EQ(SignalError("Segmentation fault", true).message(),
            "signal: segmentation fault (core dumped)");
  EXPECT_EQ(SignalError("CPU time limit exceeded", false).message(),
            "signal: CPU time limit exceeded");
}

}  // namespace
}  // namespace tallyvane::hostinfo
