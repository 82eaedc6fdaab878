// Giving freed heap memory back to the system, which allocators do
// differently per platform (free_memory_posix.cpp, free_memory_windows.cpp).
#pragma once

namespace tallyvane::web {

// Returns the pages the heap holds free to the system. The allocator keeps
// what a burst of connections used once they are gone; the server calls
// this when such a burst has ended, so that an idle server stays small.
void ReleaseFreeMemory();

}  // namespace tallyvane::web
