// The wrapper's console mode, seen from outside: a probe program reports
// every lifecycle call, and the test stops it as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/files.h"

namespace tallyvane::testing {
namespace {

using namespace std::chrono_literals;

// The probe's output with Windows' text-mode line ends made plain.
std::string ReadLines(const std::filesystem::path& file) {
  std::string text = ReadFile(file);
  std::erase(text, '\r');
  return text;
}

// Waits until the file holds `text`; returns what it holds then.
std::string WaitForText(const std::filesystem::path& file, const std::string& text) {
  std::string content;
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    content = ReadLines(file);
    if (content.find(text) != std::string::npos) break;
  }
  return content;
}

struct Probe {
  TempDir dir{"lifecycle-probe"};
  std::unique_ptr<Process> process = Process::Start(NativePath(LIFECYCLE_PROBE), dir.path(),
                                                    dir.path() / "out", dir.path() / "err");

  std::string Output() const { return ReadLines(dir.path() / "out"); }
};

class InterruptTest : public ::testing::TestWithParam<Key> {};

TEST_P(InterruptTest, StopsInOrder) {
  Probe probe;
  ASSERT_NE(probe.process, nullptr);
  ASSERT_EQ(WaitForText(probe.dir.path() / "out", "Start\n"), "Init console\nStart\n");
  ASSERT_TRUE(probe.process->WaitForInterruptHandler(30s));
  // Wine 8 refuses to generate Ctrl+Break; POSIX systems have no such key.
  if (!probe.process->Interrupt(GetParam())) GTEST_SKIP() << "this key cannot be sent here";
  EXPECT_EQ(probe.process->Wait(30s), 0);
  EXPECT_EQ(probe.Output(), "Init console\nStart\nStop\nRun returned\n");
}

INSTANTIATE_TEST_SUITE_P(ConsoleMode, InterruptTest,
                         ::testing::Values(Key::kCtrlC, Key::kCtrlBreak), [](const auto& info) {
                           return std::string(info.param == Key::kCtrlC ? "CtrlC" : "CtrlBreak");
                         });

TEST(ConsoleMode, OtherSignalsKeepDefaultHandling) {
  Probe probe;
  ASSERT_NE(probe.process, nullptr);
  ASSERT_EQ(WaitForText(probe.dir.path() / "out", "Start\n"), "Init console\nStart\n");
  ASSERT_TRUE(probe.process->WaitForInterruptHandler(30s));
  if (!probe.process->Terminate()) GTEST_SKIP() << "no other console request can be sent here";
  EXPECT_EQ(probe.process->Wait(30s), 128 + 15);  // ended by SIGTERM itself
  EXPECT_EQ(probe.Output(), "Init console\nStart\n");
}

}  // namespace
}  // namespace tallyvane::testing
