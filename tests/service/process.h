// A program started in the background, for tests that stop it the way a
// user or the system would.
//
//   auto p = Process::Start(NativePath(PROBE), dir.path(), dir.path() / "out",
//                           dir.path() / "err");
//   ASSERT_TRUE(p->WaitForInterruptHandler());
//   p->Interrupt(Key::kCtrlC);
//   EXPECT_EQ(p->Wait(), 0);
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tallyvane::testing {

enum class Key { kCtrlC, kCtrlBreak };

class Process {
 public:
  // Starts `program` (a path as this platform's file functions take it)
  // without arguments in `dir`, with standard input from the null device and
  // standard output and error written to the files `out` and `err`. Returns
  // nullptr when it cannot be started.
  static std::unique_ptr<Process> Start(const std::string& program,
                                        const std::filesystem::path& dir,
                                        const std::filesystem::path& out,
                                        const std::filesystem::path& err);

  // Kills the program if it still runs.
  virtual ~Process() = default;

  // Waits until the program has registered for the interrupt. Linux shows it
  // in the caught-signal mask; where nothing shows it, this waits a moment.
  virtual bool WaitForInterruptHandler(std::chrono::milliseconds timeout) = 0;

  // Sends the console interrupt of `key`: SIGINT for Ctrl+C on POSIX systems
  // (which have no Ctrl+Break); on Windows the console control event, sent
  // to every process of the test's own console (the test ignores it). False
  // when the platform cannot deliver it.
  virtual bool Interrupt(Key key) = 0;

  // Sends SIGTERM. False where no such request can be sent to a console
  // program (Windows).
  virtual bool Terminate() = 0;

  // The exit status (128 + signal number for a POSIX program ended by a
  // signal), or nullopt when it still runs after `timeout`.
  virtual std::optional<int> Wait(std::chrono::milliseconds timeout) = 0;
};

}  // namespace tallyvane::testing
