// The stand-in's command line: one argument, the command text, answered from
// a sysfs tree. main() only supplies the tree and writes out the outcome.
//
//   Outcome o = RunCommandLine({std::string(kUuidCommand)}, {"/sys", KernelDriver});
//   // o.exit_code == 0, o.out == "0F1E2D3C-...\r\n"
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cmd/powershell/sysfs.h"

namespace tallyvane::powershell {

struct Sources {
  std::filesystem::path sysfs_root;
  DriverQuery kernel_driver;  // may be empty
};

struct Outcome {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error, one line
};

// Answers `args` (the arguments after the program name). Anything but one of
// the two known command texts, or a fact that cannot be read, gives exit
// code 1 and a message.
Outcome RunCommandLine(const std::vector<std::string>& args, const Sources& sources);

}  // namespace tallyvane::powershell
