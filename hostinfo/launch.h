// What starting powershell involves besides the system calls: the files the
// search tries, the Windows command line's quoting, and the runner's texts for
// a program not found, not started or ended badly. Pure: the runners
// (runner_posix.cpp, runner_windows.cpp) make the calls.
//
//   for (const std::string& file : PosixCandidates(std::getenv("PATH"), "powershell")) ...
//   std::wstring line = L"powershell " + QuoteArgument(L"Get-NetAdapter | ConvertTo-Json");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tallyvane::hostinfo {

// POSIX search: the file `program` in each directory of the PATH value
// `path`, in order. An empty entry stands for the working directory, as in
// the shell ("./powershell"); an empty value lists nothing.
std::vector<std::string> PosixCandidates(std::string_view path, std::string_view program);

// A Windows list value (PATH, PATHEXT) split at ';'. A double-quoted stretch
// may hold ';'; the quotation marks themselves are not part of the entry.
// Empty entries are kept.
std::vector<std::wstring> SplitPathList(std::wstring_view value);

// The PATHEXT extensions in lower case, each with its leading dot, in order;
// ".com;.exe;.bat;.cmd" when `pathext` is empty (unset).
std::vector<std::wstring> ExecutableExtensions(std::wstring_view pathext);

// Windows search: "<dir>\<program><ext>" for each non-empty PATH directory in
// order, trying the PATHEXT extensions in order within each. Only the listed
// directories: not the working directory, nor the program's own.
std::vector<std::wstring> WindowsCandidates(std::wstring_view path, std::wstring_view pathext,
                                            std::wstring_view program);

// One command-line argument in double quotes, so that the usual Windows
// argument parsing (the C runtime's, CommandLineToArgvW) gives it back
// unchanged.
std::wstring QuoteArgument(std::wstring_view argument);

// exec: "<program>": executable file not found in <path_variable>
// ($PATH on POSIX, %PATH% on Windows).
Error NotFoundError(std::string_view program, std::string_view path_variable);

// fork/exec <full path>: <system reason>
Error StartError(std::string_view full_path, std::string_view reason);

// Nothing for exit code 0; "exit status <code>" otherwise, the code as an
// unsigned 32-bit number (Windows passes all 32 bits on).
Status ExitCodeStatus(std::uint32_t code);

// signal: <the system's name of the signal, in the programs' form>, followed
// by " (core dumped)" when the child left a core: "signal: killed".
Error SignalError(std::string_view signal_text, bool core_dumped);

}  // namespace tallyvane::hostinfo
