/*
 * Implements Process for POSIX systems. Start spawns the program with posix_spawn, redirects its
 * standard streams, resets SIGINT and SIGTERM to their defaults, and wraps the pid in
 * PosixProcess. That class polls Linux's /proc to see when SIGINT gets a handler, sends signals
 * with kill, and polls waitpid, keeping the exit status once it has reaped the child. Its
 * destructor kills and reaps a child that was never waited for.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/service/process.h"

// The process environment, passed unchanged to the child.
extern char** environ;

namespace tallyvane::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(10);

// True when /proc shows a handler (not the default, not ignored) for `sig`.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // SigCgt is a hex bit mask in which bit sig-1 marks a caught signal. SIGINT, signal 2, is bit
    // 1, so a mask of 0x2 yields true. Without /proc the file does not open and the result is
    // false.
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (sig - 1)) & 1;
  }
  return false;
}

class PosixProcess : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  ~PosixProcess() override {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }

  bool WaitForInterruptHandler(std::chrono::milliseconds timeout) override {
    for (auto end = Clock::now() + timeout; Clock::now() < end;
         std::this_thread::sleep_for(kPoll)) {
      if (Catches(pid_, SIGINT)) return true;
    }
    return false;
  }

  bool Interrupt(Key key) override { return key == Key::kCtrlC && ::kill(pid_, SIGINT) == 0; }

  bool Terminate() override { return ::kill(pid_, SIGTERM) == 0; }

  std::optional<int> Wait(std::chrono::milliseconds timeout) override {
    // status_ is checked first and kept, because a reaped child cannot be waited for a second
    // time. The first waitpid runs even with a zero timeout.
    for (auto end = Clock::now() + timeout; !status_; std::this_thread::sleep_for(kPoll)) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        // A child killed by SIGTERM (15) yields 143.
        status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
      } else if (Clock::now() >= end) {
        break;
      }
    }
    return status_;
  }

 private:
  pid_t pid_;
  std::optional<int> status_;
};

}  // namespace

std::unique_ptr<Process> Process::Start(const std::string& program,
                                        const std::filesystem::path& dir,
                                        const std::filesystem::path& out,
                                        const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  // A shell starts background jobs with SIGINT ignored; the program must see
  // the signals as a user's terminal would deliver them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  // The empty mask leaves no signal blocked in the child. The flags make the spawn apply both the
  // mask and the default dispositions.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return nullptr;
  return std::make_unique<PosixProcess>(pid);
}

}  // namespace tallyvane::testing
