/*
 * POSIX builds never run under Wine, so this is always false.
 */
#include "wine.h"

namespace tallyvane::testing {
bool RunningUnderWine() { return false; }
}  // namespace tallyvane::testing
