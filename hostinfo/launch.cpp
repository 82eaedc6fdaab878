/*
 * Builds the file lists that the POSIX and Windows searches for a program try, quotes one argument
 * for a Windows command line, and forms the runner's error texts. WindowsCandidates splits both
 * PATH and PATHEXT with SplitPathList and normalises the extensions through ExecutableExtensions.
 * The functions keep no state and make no system calls.
 */
#include "hostinfo/launch.h"

#include <cwctype>
#include <utility>

#include "common/os_reason.h"

namespace tallyvane::hostinfo {

std::vector<std::string> PosixCandidates(std::string_view path, std::string_view program) {
  std::vector<std::string> files;
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    std::string dir(path.substr(0, colon));
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    // An empty entry becomes the working directory, so ":/usr/bin" gives "./powershell" and then
    // "/usr/bin/powershell".
    if (dir.empty()) dir = ".";
    files.push_back(dir + "/" + std::string(program));
  }
  return files;
}

std::vector<std::wstring> SplitPathList(std::wstring_view value) {
  // Starts with one entry and adds one at each unquoted ';', so "a;;b" gives "a", "" and "b", and
  // an empty value gives a single empty entry.
  std::vector<std::wstring> entries(1);
  bool quoted = false;
  for (wchar_t c : value) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back().push_back(c);
    }
  }
  return entries;
}

std::vector<std::wstring> ExecutableExtensions(std::wstring_view pathext) {
  if (pathext.empty()) pathext = L".com;.exe;.bat;.cmd";
  std::vector<std::wstring> extensions;
  for (std::wstring& ext : SplitPathList(pathext)) {
    if (ext.empty()) continue;
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    // "EXE" becomes ".exe", so every extension can be appended straight to the base name.
    if (ext[0] != L'.') ext.insert(0, 1, L'.');
    extensions.push_back(std::move(ext));
  }
  return extensions;
}

std::vector<std::wstring> WindowsCandidates(std::wstring_view path, std::wstring_view pathext,
                                            std::wstring_view program) {
  const std::vector<std::wstring> extensions = ExecutableExtensions(pathext);
  std::vector<std::wstring> files;
  for (std::wstring& base : SplitPathList(path)) {
    if (base.empty()) continue;
    // The separator is added only when missing, so "C:\bin" and "C:\bin\" both give
    // "C:\bin\powershell.exe".
    if (base.back() != L'\\' && base.back() != L'/') base.push_back(L'\\');
    base += program;
    for (const std::wstring& ext : extensions) files.push_back(base + ext);
  }
  return files;
}

std::wstring QuoteArgument(std::wstring_view argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quotation mark, which they then escape.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

Error NotFoundError(std::string_view program, std::string_view path_variable) {
  return Error("exec: \"" + std::string(program) + "\": executable file not found in " +
               std::string(path_variable));
}

Error StartError(std::string_view full_path, std::string_view reason) {
  return Error("fork/exec " + std::string(full_path) + ": " + std::string(reason));
}

Status ExitCodeStatus(std::uint32_t code) {
  if (code == 0) return Status::Ok();
  return Error("exit status " + std::to_string(code));
}

Error SignalError(std::string_view signal_text, bool core_dumped) {
  std::string text = "signal: " + OsReason(signal_text);
  if (core_dumped) text += " (core dumped)";
  return Error(std::move(text));
}

}  // namespace tallyvane::hostinfo
