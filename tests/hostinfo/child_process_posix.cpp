/*
 * Implements the test process helpers for POSIX: environment access through setenv and unsetenv,
 * paths passed through unchanged, a standard-input swap that points descriptor 0 at a prefilled
 * pipe, and RunProgram, which spawns a program with descriptors 0, 1 and 2 redirected to /dev/null
 * and two capture files, then reads those files once the child is reaped.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/hostinfo/child_process.h"

// Passed to posix_spawn so the child inherits the environment as SetEnv left it.
extern char** environ;

namespace tallyvane::testing {

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), /*overwrite=*/1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string NativePath(std::string_view build_path) { return std::string(build_path); }

ScopedStdinFeed::ScopedStdinFeed(std::string_view bytes) {
  int fds[2];
  // On failure saved_ stays -1 and the destructor leaves standard input alone.
  if (::pipe(fds) != 0) return;
  // Small enough for the pipe's buffer, so the write cannot block.
  (void)!::write(fds[1], bytes.data(), bytes.size());
  ::close(fds[1]);
  // The old descriptor 0 is duplicated before dup2 replaces it; the destructor's dup2 puts it
  // back, which also closes the pipe's read end.
  saved_ = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
}

ScopedStdinFeed::~ScopedStdinFeed() {
  if (saved_ < 0) return;
  ::dup2(static_cast<int>(saved_), 0);
  ::close(static_cast<int>(saved_));
}

ChildResult RunProgram(const std::string& program, const std::filesystem::path& capture_dir) {
  const std::string out_path = capture_dir / "stdout";
  const std::string err_path = capture_dir / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  ChildResult result;
  // posix_spawn does not search PATH, so program must be a path; a spawn failure returns started
  // false with empty outputs.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  result.started = true;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // For example, a child killed by signal 9 reports 137.
  result.exit_code = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status))
                                       : 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace tallyvane::testing
