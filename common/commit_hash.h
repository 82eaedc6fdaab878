// The commit the program was built from: 40 lower-case hexadecimal digits,
// stamped at build time. A build outside a git checkout carries forty zeros.
#pragma once

namespace tallyvane {
extern const char commitHash[];
}  // namespace tallyvane
