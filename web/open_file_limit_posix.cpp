/*
 * Raises the soft RLIMIT_NOFILE limit to the hard limit, and reports a failed getrlimit or
 * setrlimit together with its errno text.
 */
#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "common/os_reason.h"
#include "web/open_file_limit.h"

namespace tallyvane::web {

Status RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return Error("getrlimit RLIMIT_NOFILE: " + ErrnoReason(errno));
  }
  // When the soft limit already equals the hard limit, setrlimit is not called.
  if (limit.rlim_cur == limit.rlim_max) return Status::Ok();
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return Error("setrlimit RLIMIT_NOFILE: " + ErrnoReason(errno));
  }
  return Status::Ok();
}

}  // namespace tallyvane::web
