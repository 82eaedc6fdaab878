// Lookup in the jis0208 index (generated into jis0208_table.cpp).
#pragma once

namespace tallyvane::hostinfo {

// The character that index jis0208 holds at `pointer`, or 0 when it holds
// none (also for pointers beyond the index).
char32_t Jis0208CodePoint(unsigned pointer);

}  // namespace tallyvane::hostinfo
