#include <time.h>

#include "logs/local_offset.h"

namespace tallyvane::logs {

// The time zone comes from TZ or /etc/localtime as the C library last read
// it (at its first use, or at the latest tzset()).
std::chrono::seconds LocalOffset(std::chrono::system_clock::time_point t) {
  const time_t seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace tallyvane::logs
