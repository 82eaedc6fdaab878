/*
 * Starts a program with posix_spawn, with standard input read from a file and standard output and
 * error sent to child.out and child.err in the working directory. It then waits for the program
 * and reads both files back whole.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "child.h"

namespace tallyvane::testing {

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& work_dir, const std::string& stdin_path) {
  const std::string out_path = work_dir + "/child.out";
  const std::string err_path = work_dir + "/child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // File actions run in the child in the order added, so the three files are opened from the
  // parent's directory before the child changes into work_dir.
  posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  ChildResult result;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, /*attrp=*/nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns exit_code -1 with empty output. A child ended by a signal also keeps
  // -1, but its output is still read.
  if (spawned != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

}  // namespace tallyvane::testing
