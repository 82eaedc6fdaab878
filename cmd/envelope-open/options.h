// The command line of envelope-open: one envelope, or a fleet of hosts.
//
//   Result<Options> options = ParseArgs({"--hosts", "fleet.txt", "--format", "csv"});
//   if (!options) ...  // wrong usage: print the message and kUsage, exit 2
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace tallyvane::envelope_open {

extern const char kUsage[];

enum class OutputFormat { kJsonLines, kCsv };

struct Options {
  std::string settings_path = "tallyvane.conf";
  bool help = false;

  // One envelope: empty or "-" reads standard input.
  std::string envelope_path;

  // A fleet check when set: the host list, "-" for standard input.
  std::optional<std::string> hosts_path;
  OutputFormat format = OutputFormat::kJsonLines;
  std::size_t parallel = 64;
  std::chrono::milliseconds timeout{5000};  // for connecting, and for the answer
  std::optional<std::string> summary_json_path;
};

inline constexpr std::size_t kMaxParallel = 10000;

// Parses `args` (without the program name). Options that only a fleet check
// takes are refused without --hosts, an envelope file with it.
Result<Options> ParseArgs(const std::vector<std::string>& args);

}  // namespace tallyvane::envelope_open
