// Test helper: selects the host time zone for the local time stamp tests.
#pragma once

namespace tallyvane::logs {

// Makes `zone` (an IANA name such as "Asia/Kathmandu") the local zone of this
// process if the platform can; false when it cannot, and the case is skipped.
bool UseLocalZone(const char* zone);

// Undoes UseLocalZone for the tests that follow.
void RestoreLocalZone();

}  // namespace tallyvane::logs
