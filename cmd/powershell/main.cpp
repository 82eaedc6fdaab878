// powershell: the Linux stand-in for the two Windows PowerShell queries that
// tallyvane and collection run at start-up. They find it on PATH by this
// name; it answers from /sys and /etc/machine-id, or from the fixtures that
// TALLYVANE_SYSFS_ROOT and TALLYVANE_MACHINE_ID_FILE name (tests), and knows
// no other command.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/powershell/run.h"

namespace {

bool WriteAll(std::FILE* stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0;
}

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyvane::powershell;
  Sources sources{"/sys", "/etc/machine-id", LiveKernel()};
  // A fixture tree describes interfaces that this machine's kernel does not
  // know, so the kernel is not asked about them.
  if (const char* root = Setting("TALLYVANE_SYSFS_ROOT")) {
    sources.sysfs_root = root;
    sources.kernel = {};
  }
  if (const char* file = Setting("TALLYVANE_MACHINE_ID_FILE")) sources.machine_id_file = file;
  const Outcome outcome =
      RunCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), sources);
  if (!WriteAll(stdout, outcome.out)) {
    std::fputs("powershell: cannot write to standard output\n", stderr);
    return 1;
  }
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.exit_code;
}
