/*
 * Builds the one line written to standard error on failure. The short form looks up the host's UTC
 * offset at `now` and passes it to the long form, which prints the date and time at that offset
 * ahead of the text.
 */
#include "logs/failure_line.h"

#include <cstdio>

#include "logs/local_offset.h"

namespace tallyvane::logs {

std::string FailureLine(std::chrono::system_clock::time_point now, std::string_view text) {
  return FailureLine(now, LocalOffset(now), text);
}

std::string FailureLine(std::chrono::system_clock::time_point now, std::chrono::seconds utc_offset,
                        std::string_view text) {
  using namespace std::chrono;
  // Seconds are floored before the shift, so the fraction never shows: 09:15:42.9 UTC at an offset
  // of +09:00 gives 18:15:42.
  const auto local = floor<seconds>(now) + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss time(local - day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02u/%02u %02d:%02d:%02d ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  std::string line(stamp);
  line.append(text).push_back('\n');
  return line;
}

}  // namespace tallyvane::logs
