// How much memory the test process holds, so that a test can show a
// connection's memory stays bounded (memory_use_posix.cpp,
// memory_use_windows.cpp).
#pragma once

#include <cstddef>

namespace tallyvane::web::testing {

// Bytes in use: on POSIX systems the allocator's live bytes (the
// sanitizer's allocator under AddressSanitizer, whose freed blocks would
// otherwise stay resident in its quarantine); on Windows the working set,
// from which the heap gives back large blocks when they are freed.
std::size_t MemoryInUse();

}  // namespace tallyvane::web::testing
