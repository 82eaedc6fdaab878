#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/logs/local_zone.h"

namespace tallyvane::logs {
namespace {
std::optional<std::string> saved_tz;
bool saved = false;
}  // namespace

// The C library reads TZ again at tzset(); a zone without tzdata is skipped.
bool UseLocalZone(const char* zone) {
  if (std::string(zone) != "UTC" &&
      !std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone)) {
    return false;
  }
  if (!saved) {
    if (const char* tz = getenv("TZ")) saved_tz = tz;
    saved = true;
  }
  setenv("TZ", zone, 1);
  tzset();
  return true;
}

void RestoreLocalZone() {
  if (!saved) return;
  if (saved_tz) {
    setenv("TZ", saved_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  saved = false;
}

}  // namespace tallyvane::logs
