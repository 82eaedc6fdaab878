// Durations as short human-readable text, for the access log's latency_human:
// 850ns, 20.1µs, 1.503217ms, 2.5s, 1m0.25s, 1h0m0s, and 0s for zero.
//
//   AppendDuration(line, stop - start);
#pragma once

#include <chrono>
#include <string>

namespace tallyvane::logs {

// Below one second: whole nanoseconds, or micro- or milliseconds with up to
// three or six decimals; from one second on: hours and minutes when there are
// any, then seconds with up to nine decimals. Trailing zeros of the decimals
// are dropped, and the point with them. A negative duration starts with `-`.
void AppendDuration(std::string& out, std::chrono::nanoseconds d);

}  // namespace tallyvane::logs
