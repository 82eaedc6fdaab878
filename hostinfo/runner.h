// The command runner: the one place where the host identity starts a
// program. Each call starts a new powershell process, waits for it without a
// time limit and hands back everything it wrote to standard output.
//
//   Result<std::string> out = runPowerShell("Get-NetAdapter | ConvertTo-Json");
//   if (!out) return Error::Wrap("[getWindowsInterfaces]: ...: ", out.error());
//
// Implemented once per platform (runner_windows.cpp, runner_posix.cpp); the
// search, the command line's quoting and the error texts are the pure
// hostinfo/launch.h.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::hostinfo {

// Finds "powershell" on the executable search path (Windows: each PATH
// directory with each PATHEXT extension, ".com;.exe;.bat;.cmd" when PATHEXT
// is empty or unset; POSIX: each PATH directory, executable files only) and
// runs it with `command_text` as its one argument (Windows command line:
// powershell "<command_text>"). Standard input is the null device; standard
// error is drained and discarded. Returns the whole standard output, or fails
// with one of:
//   exec: "powershell": executable file not found in %PATH%   ($PATH on POSIX)
//   fork/exec <full path>: <system message>
//   exit status <code>                                         (code as unsigned 32-bit)
//   signal: <name>                                             (POSIX only)
Result<std::string> runPowerShell(std::string_view command_text);

}  // namespace tallyvane::hostinfo
