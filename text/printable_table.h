// The table of printable code points (generated into printable_table.cpp).
#pragma once

#include <cstddef>

namespace tallyvane::text {

struct PrintableRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Sorted by `first`; ranges neither overlap nor touch.
extern const PrintableRange kPrintableRanges[];
extern const std::size_t kPrintableRangeCount;

}  // namespace tallyvane::text
