#include <sys/resource.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "web/open_file_limit.h"

namespace tallyvane::web {

Status RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return Error("getrlimit RLIMIT_NOFILE: " + std::system_category().message(errno));
  }
  if (limit.rlim_cur == limit.rlim_max) return Status::Ok();
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return Error("setrlimit RLIMIT_NOFILE: " + std::system_category().message(errno));
  }
  return Status::Ok();
}

}  // namespace tallyvane::web
