// The system's description of a failure, in the one form every error text of
// the programs uses: "open errlog.log: is a directory".
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

// `system_text` with its first letter in lower case (an acronym such as
// "EOF" stays) and without the closing full stop, blanks or line end.
std::string OsReason(std::string_view system_text);

}  // namespace tallyvane
