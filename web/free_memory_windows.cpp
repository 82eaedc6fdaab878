#include <malloc.h>

#include "web/free_memory.h"

namespace tallyvane::web {

// The C runtime's own call for it: it gives the unused part of its heap
// back (the newer runtime's heap, the process heap, does this by itself).
void ReleaseFreeMemory() { ::_heapmin(); }

}  // namespace tallyvane::web
