// The platform part of time stamps; one implementation per platform.
#pragma once

#include <chrono>

namespace tallyvane::logs {

// The offset of the host's local time from UTC at the moment `t`.
std::chrono::seconds LocalOffset(std::chrono::system_clock::time_point t);

}  // namespace tallyvane::logs
