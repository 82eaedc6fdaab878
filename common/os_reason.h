// The system's description of a failure, in the one form every error text of
// the programs uses: "open errlog.log: is a directory". An errno value goes
// through ErrnoReason, a Win32 error code through win32::ErrorText
// (common/win32.h), any other system text (an Asio error's message) through
// OsReason.
//
//   if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe2: " + ErrnoReason(errno));
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

// `system_text` with its first letter in lower case (an acronym such as
// "EOF" stays) and without the closing full stop, blanks or line end.
std::string OsReason(std::string_view system_text);

// The system's text for an errno value in that form: "permission denied".
std::string ErrnoReason(int error);

}  // namespace tallyvane
