// The platform half of the fake powershell program used by the tests.
#pragma once

#include <string>
#include <string_view>

namespace tallyvane::fake_powershell {

// The command line exactly as the program received it, as UTF-8; empty
// where the platform passes only an argument vector.
std::string rawCommandLine();

// Ends the process by signal `number` where signals exist; returns otherwise.
void dieBySignal(int number);

}  // namespace tallyvane::fake_powershell
