/*
 * POSIX side of child.h. One Spawn sets up the standard streams, working directory, arguments and
 * signal dispositions for both RunToEnd, which blocks until the child ends, and Process::Start,
 * whose PosixProcess polls for the child's SIGINT handler and its exit. ExitCode turns a waitpid
 * status into the reported number. ScopedStdinFeed swaps descriptor 0 for a filled pipe and later
 * puts it back.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child.h"

extern char** environ;

namespace tallyvane::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(10);

// Starts `program` as `setup` says, standard output and error into the
// files `out` and `err`; -1 when it cannot be started.
pid_t Spawn(const std::string& program, const ChildSetup& setup, const std::filesystem::path& out,
            const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from stdin_file when it is given, else from /dev/null. An empty work_dir
  // keeps this process's directory.
  const std::string input = setup.stdin_file.empty() ? "/dev/null" : setup.stdin_file.string();
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!setup.work_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, setup.work_dir.c_str());
  }
  // A shell starts background jobs with SIGINT ignored; the program must see
  // the signals as a user's terminal would deliver them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // argv[0] is the program path, followed by setup.args. argv holds pointers into arguments, which
  // must stay alive until posix_spawn returns.
  std::vector<std::string> arguments = setup.args;
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so program must name the file itself.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A normal exit gives its status, e.g. exit(3) gives 3. Otherwise the result is 128 plus the
// terminating signal, so SIGKILL (9) gives 137.
std::uint32_t ExitCode(int status) {
  return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status))
                           : 128u + static_cast<std::uint32_t>(WTERMSIG(status));
}

// True when /proc shows a handler (not the default, not ignored) for `sig`.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Bit sig-1 of the hex SigCgt mask marks a caught signal. Without /proc the result is false,
    // so WaitForInterruptHandler then runs to its timeout.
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

  // Ctrl+Break has no POSIX signal, so this returns false without sending anything.
  bool Interrupt(Key key) override { return key == Key::kCtrlC && ::kill(pid_, SIGINT) == 0; }

  bool Terminate() override { return ::kill(pid_, SIGTERM) == 0; }

  std::optional<std::uint32_t> Wait(std::chrono::milliseconds timeout) override {
    // The status is kept once the child is reaped, because waitpid cannot report the same child
    // twice. Keeping it also lets the destructor tell a reaped child from a running one.
    for (auto end = Clock::now() + timeout; !status_; std::this_thread::sleep_for(kPoll)) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = ExitCode(raw);
      } else if (Clock::now() >= end) {
        break;
      }
    }
    return status_;
  }

 private:
  pid_t pid_;
  std::optional<std::uint32_t> status_;
};

}  // namespace

namespace detail {

std::optional<std::uint32_t> RunToEnd(const std::string& program, const ChildSetup& setup,
                                      const std::filesystem::path& out,
                                      const std::filesystem::path& err) {
  const pid_t pid = Spawn(program, setup, out, err);
  if (pid < 0) return std::nullopt;
  int status = 0;
  // Blocks until the child ends, retrying when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCode(status);
}

}  // namespace detail

std::unique_ptr<Process> Process::Start(const std::string& program,
                                        const std::filesystem::path& dir,
                                        const std::filesystem::path& out,
                                        const std::filesystem::path& err) {
  const pid_t pid = Spawn(program, InDirectory(dir), out, err);
  if (pid < 0) return nullptr;
  return std::make_unique<PosixProcess>(pid);
}

ScopedStdinFeed::ScopedStdinFeed(std::string_view bytes) {
  int fds[2];
  // If the pipe cannot be made, saved_ stays -1 and the destructor leaves standard input alone.
  if (::pipe(fds) != 0) return;
  // Small enough for the pipe's buffer, so the write cannot block.
  (void)!::write(fds[1], bytes.data(), bytes.size());
  ::close(fds[1]);
  // Descriptor 0 is duplicated before dup2 replaces it, so the destructor can put it back. After
  // this, the pipe's read end lives only as descriptor 0.
  saved_ = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
}

ScopedStdinFeed::~ScopedStdinFeed() {
  // dup2 closes the pipe's read end, held in descriptor 0, as it restores the saved descriptor.
  if (saved_ < 0) return;
  ::dup2(static_cast<int>(saved_), 0);
  ::close(static_cast<int>(saved_));
}

}  // namespace tallyvane::testing
