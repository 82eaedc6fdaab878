/*
 * Checks the text forms of times and durations against fixed instants. Utc builds an instant from
 * a date, a time of day and a fraction. The timestamp cases pass explicit offsets, while the
 * local-time cases select host zones through UseLocalZone and restore the zone afterwards.
 * FailureLine and AppendDuration are checked against exact strings, including edge values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "logs/duration.h"
#include "logs/failure_line.h"
#include "logs/timestamp.h"
#include "tests/logs/local_zone.h"

namespace tallyvane::logs {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The fraction may be negative: 1970-01-01 with -500ms is half a second before the epoch, written
// 1969-12-31T23:59:59.5Z.
system_clock::time_point Utc(year_month_day date, seconds time_of_day, nanoseconds fraction = 0ns) {
  return system_clock::time_point(duration_cast<system_clock::duration>(
      sys_days(date).time_since_epoch() + time_of_day + fraction));
}

TEST(Timestamp, OffsetsAndFractions) {
  struct Case {
    system_clock::time_point t;
    seconds offset;
    std::string want;
  };
  // Fractions drop trailing zeros (123456700ns gives .1234567, 120ms gives .12), a zero fraction
  // is omitted, and a zero offset is written Z. The offset moves the wall clock and date: 01:00
  // UTC on 2021-06-01 at -03:30 is 21:30 on 2021-05-31.
  const Case cases[] = {
      {Utc(2021y / 6 / 1, 15min + 42s), 0s, "2021-06-01T00:15:42Z"},
      {Utc(2021y / 6 / 1, 15min + 42s, 123456700ns), 9h, "2021-06-01T09:15:42.1234567+09:00"},
      {Utc(2021y / 6 / 1, 1h, 123456789ns), -(3h + 30min), "2021-05-31T21:30:00.123456789-03:30"},
      {Utc(2021y / 6 / 1, 0s, 500ms), 5h + 45min, "2021-06-01T05:45:00.5+05:45"},
      {Utc(2021y / 6 / 1, 0s, 1ns), 0s, "2021-06-01T00:00:00.000000001Z"},
      {Utc(2021y / 6 / 1, 0s, 120ms), -1h, "2021-05-31T23:00:00.12-01:00"},
      {Utc(2021y / 12 / 31, 23h + 59min + 59s, 999999999ns), 1h,
       "2022-01-01T00:59:59.999999999+01:00"},
      {Utc(2024y / 2 / 28, 23h), 2h, "2024-02-29T01:00:00+02:00"},
      {Utc(1970y / 1 / 1, 0s, -500ms), 0s, "1969-12-31T23:59:59.5Z"},
      {Utc(2021y / 6 / 1, 0s), 14h, "2021-06-01T14:00:00+14:00"},
      {Utc(2021y / 6 / 1, 0s), -12h, "2021-05-31T12:00:00-12:00"},
  };
  for (const Case& c : cases) {
    // The existing "prefix " checks that the text is appended, not replacing the string.
    std::string out = "prefix ";
    AppendTimestamp(out, c.t, c.offset);
    EXPECT_EQ(out, "prefix " + c.want);
  }
}

// The host's zone at a given moment, daylight saving time included. Each
// platform sets up the zone its own way (see local_zone.h); zones it cannot
// select are skipped.
TEST(Timestamp, LocalTimeFollowsTheHostZone) {
  struct Case {
    const char* zone;
    system_clock::time_point t;
    std::string want;
  };
  const Case cases[] = {
      {"UTC", Utc(2021y / 6 / 1, 12h), "2021-06-01T12:00:00Z"},
      {"Asia/Kathmandu", Utc(2021y / 6 / 1, 12h, 250ms), "2021-06-01T17:45:00.25+05:45"},
      {"America/St_Johns", Utc(2021y / 1 / 15, 12h), "2021-01-15T08:30:00-03:30"},
      {"America/St_Johns", Utc(2021y / 7 / 15, 12h), "2021-07-15T09:30:00-02:30"},
      {"Europe/Berlin", Utc(2021y / 1 / 15, 12h), "2021-01-15T13:00:00+01:00"},
      {"Europe/Berlin", Utc(2021y / 7 / 15, 12h), "2021-07-15T14:00:00+02:00"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    // Zones that cannot be selected here are skipped; checked counts the rest.
    if (!UseLocalZone(c.zone)) continue;
    std::string out;
    AppendTimestamp(out, c.t);
    EXPECT_EQ(out, c.want) << c.zone;
    ++checked;
  }
  // The host zone is restored before later tests run; if no zone was usable, the test reports as
  // skipped.
  RestoreLocalZone();
  if (checked == 0) GTEST_SKIP() << "none of the zones can be selected here";
}

TEST(FailureLine, LocalDateAndTime) {
  const auto noon_utc = sys_days{2021y / 6 / 1} + 12h + 15min + 42s + 250ms;
  // 12:15:42.250 UTC plus 9h gives 21:15:42, with the fraction dropped.
  EXPECT_EQ(FailureLine(noon_utc, 9h, "boom"), "2021/06/01 21:15:42 boom\n");
  EXPECT_EQ(FailureLine(noon_utc, 0s, "boom"), "2021/06/01 12:15:42 boom\n");
  // An offset can move the local date to the day, month and year before.
  const auto new_year = sys_days{2021y / 1 / 1} + 2h;
  EXPECT_EQ(FailureLine(new_year, -5h, "x"), "2020/12/31 21:00:00 x\n");
}

TEST(Duration, Text) {
  struct Case {
    nanoseconds d;
    std::string want;
  };
  // The unit follows the size: ns below 1µs, µs (written with U+00B5) below 1ms, ms below 1s, s
  // below a minute, then m and s, or h, m and s, with zero parts kept after the first. Trailing
  // fraction zeros are dropped, so 1000100ns gives 1.0001ms. The min case ends in 808, one more
  // than max's 807.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {850ns, "850ns"},
      {999ns, "999ns"},
      {1us, "1\u00b5s"},
      {20100ns, "20.1\u00b5s"},
      {999999ns, "999.999\u00b5s"},
      {1ms, "1ms"},
      {1503217ns, "1.503217ms"},
      {1000100ns, "1.0001ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {2500ms, "2.5s"},
      {59s + 999999999ns, "59.999999999s"},
      {60s + 250ms, "1m0.25s"},
      {1h, "1h0m0s"},
      {1h + 1min + 1s + 1ns, "1h1m1.000000001s"},
      {100h + 30s, "100h0m30s"},
      {-1500ms, "-1.5s"},
      {-850ns, "-850ns"},
      {nanoseconds::max(), "2562047h47m16.854775807s"},
      {nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    // The leading "x" checks that the text is appended.
    std::string out = "x";
    AppendDuration(out, c.d);
    EXPECT_EQ(out, "x" + c.want) << c.d.count() << "ns";
  }
}

}  // namespace
}  // namespace tallyvane::logs
