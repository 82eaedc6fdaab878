// Child processes for tests: run a program to its end with its output
// captured (RunChild), or start one in the background and stop it the way a
// user or the system would (Process).
//
//   ChildResult r = RunChild(NativePath(COLLECTION_EXE), dir.path());
//   ChildSetup setup = InDirectory(dir.path());
//   setup.args = {"--hosts", list};
//   ChildResult r = RunChild(ENVELOPE_OPEN_EXE, dir.path(), setup);
//   auto p = Process::Start(NativePath(PROBE), dir.path(), dir.path() / "out",
//                           dir.path() / "err");
//   ASSERT_TRUE(p->WaitForInterruptHandler(30s));
//   p->Interrupt(Key::kCtrlC);
//   EXPECT_EQ(p->Wait(30s), 0);
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane::testing {

// How a child starts. Paths are in the form this platform's file functions
// take (see NativePath).
struct ChildSetup {
  std::vector<std::string> args;     // after the program itself
  std::filesystem::path work_dir;    // empty: this process's working directory
  std::filesystem::path stdin_file;  // empty: the null device
};

struct ChildResult {
  // nullopt when the program could not be started; on POSIX systems 128 +
  // the signal number for a child ended by a signal.
  std::optional<std::uint32_t> exit_code;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error, bytes as written
};

// A child without arguments that starts in `dir`.
inline ChildSetup InDirectory(const std::filesystem::path& dir) {
  ChildSetup setup;
  setup.work_dir = dir;
  return setup;
}

// Runs `program` and waits for it. Its standard output and error go through
// the files "stdout" and "stderr" in `capture_dir`, which must exist.
ChildResult RunChild(const std::string& program, const std::filesystem::path& capture_dir,
                     const ChildSetup& setup = {});

namespace detail {
// Runs `program` with its standard output and error written to the files
// `out` and `err`; its exit code, or nullopt when it cannot be started.
// Implemented once per platform (child_posix.cpp, child_windows.cpp).
std::optional<std::uint32_t> RunToEnd(const std::string& program, const ChildSetup& setup,
                                      const std::filesystem::path& out,
                                      const std::filesystem::path& err);
}  // namespace detail

enum class Key { kCtrlC, kCtrlBreak };

// A program started in the background.
class Process {
 public:
  // Starts `program` without arguments in `dir`, with standard input from
  // the null device and standard output and error written to the files `out`
  // and `err`. Returns nullptr when it cannot be started.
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
  virtual std::optional<std::uint32_t> Wait(std::chrono::milliseconds timeout) = 0;
};

// Replaces this process's standard input, for one scope, with an inheritable
// pipe that holds `bytes` and then ends: a child that wrongly inherited it
// would read them.
class ScopedStdinFeed {
 public:
  explicit ScopedStdinFeed(std::string_view bytes);
  ~ScopedStdinFeed();
  ScopedStdinFeed(const ScopedStdinFeed&) = delete;
  ScopedStdinFeed& operator=(const ScopedStdinFeed&) = delete;

 private:
  std::intptr_t saved_ = -1;  // the previous standard input (descriptor or HANDLE)
  std::intptr_t pipe_ = -1;   // the pipe's read end (Windows; POSIX uses descriptor 0)
};

}  // namespace tallyvane::testing
