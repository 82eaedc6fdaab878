#include <windows.h>

#include <cstdint>

#include "logs/local_offset.h"

namespace tallyvane::logs {
namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

std::int64_t Ticks(const FILETIME& ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime);
}

// The current zone's rules for `year` (zones change their rules over the
// years), kept per thread for the year last asked for.
const TIME_ZONE_INFORMATION& ZoneForYear(WORD year) {
  thread_local WORD cached_year = 0;
  thread_local TIME_ZONE_INFORMATION zone{};
  if (year != cached_year) {
    if (!::GetTimeZoneInformationForYear(year, /*pdtzi=*/nullptr, &zone)) {
      ::GetTimeZoneInformation(&zone);
    }
    cached_year = year;
  }
  return zone;
}

}  // namespace

// Converting the moment to local time with the zone's rules for that year
// gives the offset including daylight saving time.
std::chrono::seconds LocalOffset(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const std::int64_t ticks =
      duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(t.time_since_epoch())
          .count() +
      kUnixEpochTicks;
  if (ticks < 0) return seconds(0);
  FILETIME utc_ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  FILETIME utc_ms_ft, local_ft;
  if (!::FileTimeToSystemTime(&utc_ft, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(&ZoneForYear(utc.wYear), &utc, &local) ||
      !::SystemTimeToFileTime(&utc, &utc_ms_ft) || !::SystemTimeToFileTime(&local, &local_ft)) {
    return seconds(0);
  }
  // Both sides went through SYSTEMTIME, so both are cut to milliseconds alike.
  return seconds((Ticks(local_ft) - Ticks(utc_ms_ft)) / 10'000'000);
}

}  // namespace tallyvane::logs
