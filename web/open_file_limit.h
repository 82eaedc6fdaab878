// The process's limit on open files, whose system calls differ between
// platforms (open_file_limit_posix.cpp, open_file_limit_windows.cpp).
#pragma once

#include "common/error.h"

namespace tallyvane::web {

// Raises the soft limit on open files to the hard limit, so that the server
// can hold as many connections as the host allows (service managers often
// start processes with a soft limit of 1024). Nothing to do on Windows,
// where sockets count against no such limit.
Status RaiseOpenFileLimit();

}  // namespace tallyvane::web
