#include <malloc.h>

#include "memory_use.h"

// Defined by the sanitizer runtimes, absent (null) otherwise.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace tallyvane::web::testing {

std::size_t MemoryInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) {
    return __sanitizer_get_current_allocated_bytes();
  }
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace tallyvane::web::testing
