/*
 * POSIX versions of the platform queries: a terminal test on standard error, and a best-effort
 * raise of the open-file soft limit.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "cmd/envelope-open/platform.h"

namespace tallyvane::envelope_open {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void AllowOpenSockets(std::size_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(count) + 64;  // standard streams, files, the resolver
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    // Example: a count of 10000 wants 10064, so with a soft limit of 1024 and a hard limit of 4096
    // the soft limit becomes 4096; a failing setrlimit is ignored.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace tallyvane::envelope_open
