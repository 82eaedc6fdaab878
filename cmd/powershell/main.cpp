// powershell: the Linux stand-in for the two Windows PowerShell queries that
// tallyvane and collection run at start-up. They find it on PATH by this
// name; it answers from /sys, or from the tree that TALLYVANE_SYSFS_ROOT
// names (tests), and knows no other command.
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

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyvane::powershell;
  Sources sources{"/sys", KernelDriver};
  // A test tree describes interfaces that this machine's kernel does not
  // know, so the kernel is not asked about them.
  if (const char* root = std::getenv("TALLYVANE_SYSFS_ROOT"); root != nullptr && *root != '\0') {
    sources = Sources{root, nullptr};
  }
  const Outcome outcome =
      RunCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), sources);
  if (!WriteAll(stdout, outcome.out)) {
    std::fputs("powershell: cannot write to standard output\n", stderr);
    return 1;
  }
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.exit_code;
}
