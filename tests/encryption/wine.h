// Whether the test runs under Wine, whose CNG lacks a few modes that Windows
// has (AES-192 in GCM).
#pragma once

namespace tallyvane::testing {
bool RunningUnderWine();
}  // namespace tallyvane::testing
