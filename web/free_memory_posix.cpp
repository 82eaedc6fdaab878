#include <malloc.h>

#include "web/free_memory.h"

namespace tallyvane::web {

// glibc's per-thread arenas keep freed pages mapped; malloc_trim hands the
// whole free pages of every arena back.
void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace tallyvane::web
