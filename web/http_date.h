// The Date header value: "Tue, 15 Dec 2026 12:03:38 GMT" (IMF-fixdate).
#pragma once

#include <chrono>
#include <string>

namespace tallyvane::web {

std::string HttpDate(std::chrono::system_clock::time_point when);

// HttpDate of now; formatted at most once a second per thread.
const std::string& CurrentHttpDate();

}  // namespace tallyvane::web
