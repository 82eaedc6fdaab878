#include <windows.h>
// After windows.h, which it builds on.
#include <psapi.h>

#include "memory_use.h"

namespace tallyvane::web::testing {

std::size_t MemoryInUse() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

}  // namespace tallyvane::web::testing
