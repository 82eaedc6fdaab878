// The stand-in's command line: one argument, the command text, answered from
// the sources it names. main() only supplies the live sources and writes out
// the outcome.
//
//   Outcome o = RunCommandLine({std::string(hostinfo::kUuidQuery)},
//                              {"/sys", "/etc/machine-id", LiveKernel()});
//   // o.exit_code == 0, o.out == "0F1E2D3C-...\r\n"
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cmd/powershell/kernel.h"

namespace tallyvane::powershell {

struct Sources {
  std::filesystem::path sysfs_root;       // /sys on a live system
  std::filesystem::path machine_id_file;  // /etc/machine-id on a live system
  KernelQueries kernel;                   // its members may be empty
};

struct Outcome {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error, one line
};

// Answers `args` (the arguments after the program name). The UUID query is
// answered from the DMI product record or, where the system has none, from a
// UUID derived from the machine ID; the adapter query lists the adapters a
// device backs. Anything but one of the two known command texts, or a fact
// that cannot be read, gives exit code 1 and a message.
Outcome RunCommandLine(const std::vector<std::string>& args, const Sources& sources);

}  // namespace tallyvane::powershell
