/*
 * Formats instants as HTTP dates in GMT, and keeps the current one per thread so that it is
 * formatted at most once a second on each thread.
 */
#include "web/http_date.h"

#include <cstdio>

namespace tallyvane::web {

std::string HttpDate(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floored to whole seconds, then split at the day: 1970-01-02 00:00:05.7 gives that day and
  // 00:00:05, printed "Fri, 02 Jan 1970 00:00:05 GMT".
  sys_seconds secs = floor<seconds>(when);
  sys_days day = floor<days>(secs);
  year_month_day ymd(day);
  hh_mm_ss<seconds> time(secs - day);
  char text[32];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[weekday(day).c_encoding()], static_cast<unsigned>(ymd.day()),
                kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

const std::string& CurrentHttpDate() {
  // Starts at the epoch second, so the empty check below forces the first formatting even at that
  // instant.
  thread_local std::chrono::sys_seconds cached_at{};
  thread_local std::string cached;
  auto now = std::chrono::system_clock::now();
  auto secs = std::chrono::floor<std::chrono::seconds>(now);
  if (secs != cached_at || cached.empty()) {
    cached = HttpDate(now);
    cached_at = secs;
  }
  return cached;
}

}  // namespace tallyvane::web
