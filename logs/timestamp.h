// Time stamps of both log files: the host's local time in RFC 3339 form with
// the fraction of the second trimmed of trailing zeros, and `Z` for a zero
// offset from UTC, e.g. 2021-06-01T09:15:42.1234567+09:00.
//
//   std::string line;
//   AppendTimestamp(line, std::chrono::system_clock::now());
#pragma once

#include <chrono>
#include <string>

namespace tallyvane::logs {

// `t` in the host's local time, with the offset the host's time zone has at
// that moment (daylight saving time included).
void AppendTimestamp(std::string& out, std::chrono::system_clock::time_point t);

// `t` shifted by `utc_offset`, which is written as Z, +hh:mm or -hh:mm
// (seconds of the offset are not shown).
void AppendTimestamp(std::string& out, std::chrono::system_clock::time_point t,
                     std::chrono::seconds utc_offset);

}  // namespace tallyvane::logs
