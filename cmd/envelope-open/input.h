// Reading the input files of envelope-open whole, with a size limit.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::envelope_open {

// Reads the file at `path`, or `in` when `path` is empty or "-". More than
// `limit` bytes are refused rather than cut. `what` names the file in error
// texts: "cannot open <what> <path>: <reason>", "<what> <path> is larger
// than <limit> bytes", "standard input is larger than <limit> bytes".
Result<std::string> ReadInput(const std::string& path, std::istream& in, std::string_view what,
                              std::size_t limit);

}  // namespace tallyvane::envelope_open
