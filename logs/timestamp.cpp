/*
 * The timestamp is computed on the moment already shifted to local time. Whole days give the date,
 * whole seconds give the clock, and the nanosecond remainder gives the fraction.
 */
#include "logs/timestamp.h"

#include <cstdint>

#include "logs/local_offset.h"

namespace tallyvane::logs {
namespace {

// Writes digits from right to left, then pads with zeros on the left up to `width` without ever
// cutting. For example, 7 at width 2 gives 07, and 12345 at width 4 gives 12345. Expects a
// non-negative value.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[24];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  const auto n = static_cast<int>(digits + sizeof digits - first);
  if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
  out.append(first, static_cast<std::size_t>(n));
}

void AppendOffset(std::string& out, std::chrono::seconds offset) {
  if (offset.count() == 0) {
    out.push_back('Z');
    return;
  }
  // Leftover seconds of the offset are dropped before the split. For example, -34200 s gives -570
  // minutes, written -09:30.
  std::int64_t minutes = offset.count() / 60;
  out.push_back(minutes < 0 ? '-' : '+');
  if (minutes < 0) minutes = -minutes;
  AppendDigits(out, minutes / 60, 2);
  out.push_back(':');
  AppendDigits(out, minutes % 60, 2);
}

}  // namespace

void AppendTimestamp(std::string& out, std::chrono::system_clock::time_point t,
                     std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  const auto local = time_point_cast<nanoseconds>(t) + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(local - day));
  // Because floor rounds down, the fraction stays between 0 and 999999999 even before the epoch.
  const std::int64_t fraction = (local - floor<seconds>(local)).count();

  const int year = static_cast<int>(date.year());
  if (year < 0) out.push_back('-');
  AppendDigits(out, year < 0 ? -year : year, 4);
  out.push_back('-');
  AppendDigits(out, static_cast<unsigned>(date.month()), 2);
  out.push_back('-');
  AppendDigits(out, static_cast<unsigned>(date.day()), 2);
  out.push_back('T');
  AppendDigits(out, time.hours().count(), 2);
  out.push_back(':');
  AppendDigits(out, time.minutes().count(), 2);
  out.push_back(':');
  AppendDigits(out, time.seconds().count(), 2);
  if (fraction != 0) {
    out.push_back('.');
    // Padding to nine digits keeps leading zeros, and trailing zeros are then dropped: 123456700
    // ns becomes .1234567.
    AppendDigits(out, fraction, 9);
    while (out.back() == '0') out.pop_back();
  }
  AppendOffset(out, utc_offset);
}

void AppendTimestamp(std::string& out, std::chrono::system_clock::time_point t) {
  AppendTimestamp(out, t, LocalOffset(t));
}

}  // namespace tallyvane::logs
