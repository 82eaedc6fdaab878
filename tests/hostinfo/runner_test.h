// What the runner tests expect that differs between platforms; defined in
// runner_test_posix.cpp and runner_test_windows.cpp.
#pragma once

#include <string>

namespace tallyvane::hostinfo::testing {

extern const char kNotFoundText[];  // the runner's text when no powershell is found
extern const char kProgramFile[];   // file name the search looks for: powershell[.exe]
extern const char kPathListSeparator[];

// Makes `path` a file the search accepts as a program (POSIX: executable).
void MarkExecutable(const std::string& path);

}  // namespace tallyvane::hostinfo::testing
