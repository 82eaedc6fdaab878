// The one line tallyvane writes to standard error when it cannot start or
// serve: the host's local date and time, a blank and the error's text.
//
//   File::Stderr().Write(FailureLine(now, "listen tcp :18080: bind: address already in use"));
//   // "2021/06/01 21:15:42 listen tcp :18080: bind: address already in use\n"
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tallyvane::logs {

// Local date and time at `now` as "YYYY/MM/DD HH:MM:SS", a blank, `text`
// and a line feed.
std::string FailureLine(std::chrono::system_clock::time_point now, std::string_view text);

// The same with the offset from UTC given: `utc_offset` is the host's at `now`.
std::string FailureLine(std::chrono::system_clock::time_point now, std::chrono::seconds utc_offset,
                        std::string_view text);

}  // namespace tallyvane::logs
