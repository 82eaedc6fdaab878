// The command runner on POSIX systems: posix_spawn with pipes, the search
// path without file extensions.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "common/os_reason.h"
#include "hostinfo/launch.h"
#include "hostinfo/runner.h"

extern char** environ;

namespace tallyvane::hostinfo {
namespace {

constexpr char kProgram[] = "powershell";

// Owns one file descriptor.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~ScopedFd() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// Owns the spawn attributes and file actions of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The first executable "powershell" in the PATH directories, in order.
std::optional<std::string> findOnPath() {
  const char* path = std::getenv("PATH");
  for (std::string& file : PosixCandidates(path == nullptr ? "" : path, kProgram)) {
    if (isExecutableFile(file)) return std::move(file);
  }
  return std::nullopt;
}

Status makePipe(ScopedFd& read_end, ScopedFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error(ErrnoReason(errno));
  read_end = ScopedFd(fds[0]);
  write_end = ScopedFd(fds[1]);
  return Status::Ok();
}

// Reads both pipes to their end at the same time, so the child never blocks
// on a full one; keeps what came through `out`, drops what came through `err`.
Status drain(int out, int err, std::string& output) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, /*timeout=*/-1) < 0) {
      if (errno == EINTR) continue;
      return Error("poll: " + ErrnoReason(errno));
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Error("read: " + ErrnoReason(errno));
      }
      if (n == 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
      } else if (i == 0) {
        output.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  return Status::Ok();
}

// Waits for the child and turns how it ended into the runner's result.
Status waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error("wait: " + ErrnoReason(errno));
  }
  if (WIFEXITED(status)) return ExitCodeStatus(static_cast<std::uint32_t>(WEXITSTATUS(status)));
  if (WIFSIGNALED(status)) return SignalError(::strsignal(WTERMSIG(status)), WCOREDUMP(status));
  return Error("exit status unknown");
}

}  // namespace

Result<std::string> runPowerShell(std::string_view command_text) {
  const std::optional<std::string> program = findOnPath();
  if (!program) return NotFoundError(kProgram, "$PATH");

  ScopedFd out_read, out_write, err_read, err_write;
  Status piped = makePipe(out_read, out_write);
  if (piped) piped = makePipe(err_read, err_write);
  if (!piped) return StartError(*program, piped.error().message());

  // The pipe ends are close-on-exec; dup2 gives the child inheritable copies.
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
  // The child starts with no blocked signals and the default SIGPIPE action,
  // whatever the caller set up for itself.
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &pipe_only);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string argument(command_text);
  std::string name(kProgram);
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attr, argv, environ);
  if (rc != 0) return StartError(*program, ErrnoReason(rc));
  out_write.reset();
  err_write.reset();

  std::string output;
  Status drained = drain(out_read.get(), err_read.get(), output);
  // Closing our ends first lets a child that still writes end on SIGPIPE
  // rather than block, so the wait below cannot hang after a read error.
  out_read.reset();
  err_read.reset();
  Status ended = waitFor(pid);
  if (!drained) return std::move(drained).error();
  if (!ended) return std::move(ended).error();
  return output;
}

}  // namespace tallyvane::hostinfo
