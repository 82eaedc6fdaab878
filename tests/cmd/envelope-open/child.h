// Test helpers: runs a program as a child process, with standard input from
// a file and standard output and error collected whole; reads and writes
// whole files.
#pragma once

#include <string>
#include <vector>

namespace tallyvane::testing {

struct ChildResult {
  int exit_code = -1;  // -1 when the child could not be started or did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the directory `work_dir`, standard input read
// from `stdin_path`; standard output and error go to files in `work_dir`
// named child.out and child.err and are returned.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& work_dir, const std::string& stdin_path);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace tallyvane::testing
