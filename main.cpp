// tallyvane: serves the sealed host identity over HTTP on port 18080, as a
// Windows service or in a console. Takes no arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/file.h"
#include "hostinfo/hostinfo.h"
#include "logs/failure_line.h"
#include "program.h"
#include "service/service.h"

namespace {

// Ends the process without tearing anything down: serving threads are cut
// off mid-request and the system closes the log files.
[[noreturn]] void Exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main() {
  tallyvane::hostinfo::init();  // ends the process with status 2 on failure

  // Lives until the process ends; never destroyed.
  auto* p = new tallyvane::program();
  tallyvane::Status s = tallyvane::service::Run(*p);
  if (!s) {
    // One write of the bytes as they are (a line feed alone on every
    // platform); should it fail, nothing is left to tell.
    (void)tallyvane::File::Stderr().Write(
        tallyvane::logs::FailureLine(std::chrono::system_clock::now(), s.error().message()));
    Exit(1);
  }
  Exit(0);
}
