// What a fleet check needs from the platform, one file per platform.
#pragma once

#include <cstddef>

namespace tallyvane::envelope_open {

// True when the process's standard error is a terminal (a console).
bool StandardErrorIsTerminal();

// Lets the process hold `count` open sockets at once where the system caps
// that lower by default: on POSIX systems raises the soft limit of open
// files, up to the hard limit. Best effort; a host that still hits the
// limit fails with the system's "too many open files".
void AllowOpenSockets(std::size_t count);

}  // namespace tallyvane::envelope_open
