/*
 * Only an argument vector exists here, so the raw command line is empty; dieBySignal restores the
 * default action, signals itself and waits for delivery.
 */
#include <signal.h>
#include <unistd.h>

#include "tests/support/fake_powershell.h"

namespace tallyvane::fake_powershell {

std::string rawCommandLine() { return {}; }

void dieBySignal(int number) {
  ::signal(number, SIG_DFL);
  ::kill(::getpid(), number);
  ::pause();
}

}  // namespace tallyvane::fake_powershell
