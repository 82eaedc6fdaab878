#include <stdlib.h>

#include <string>

#include "tests/logs/local_zone.h"

namespace tallyvane::logs {

// A Windows process cannot switch its own time zone. The zone is the one the
// process started in; the CTest entries run this suite once per zone with
// TALLYVANE_TEST_ZONE naming the zone the environment selected (under Wine,
// through TZ), and only that zone's cases are checked.
bool UseLocalZone(const char* zone) {
  const char* selected = getenv("TALLYVANE_TEST_ZONE");
  return selected != nullptr && std::string(selected) == zone;
}

void RestoreLocalZone() {}

}  // namespace tallyvane::logs
