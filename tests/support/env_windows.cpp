/*
 * Windows forms of the environment helpers: names and values go between UTF-8 and UTF-16 through
 * the win32 helpers, and build-tree paths get a drive letter and backslashes.
 */
#include <windows.h>

#include <cstdlib>

#include "common/win32.h"
#include "tests/support/env.h"

namespace tallyvane::testing {
namespace {

std::wstring Wide(std::string_view utf8) {
  std::wstring wide;
  win32::ToWide(utf8, wide);
  return wide;
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const std::wstring wide = Wide(name);
  // With no buffer the call returns the size needed including the terminating null, so only an
  // unset variable gives 0. The second call returns the length without the null, to which the
  // string is cut.
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), size));
  return win32::ToUtf8(value);
}

// Both the process environment (what CreateProcessW hands on) and the C
// runtime's copy (what getenv reads) are updated.
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide = Wide(name);
  if (value) {
    const std::wstring wide_value = Wide(*value);
    ::SetEnvironmentVariableW(wide.c_str(), wide_value.c_str());
    ::_wputenv_s(wide.c_str(), wide_value.c_str());
  } else {
    ::SetEnvironmentVariableW(wide.c_str(), nullptr);
    ::_wputenv_s(wide.c_str(), L"");
  }
}

std::string NativePath(std::string_view build_path) {
  std::string path(build_path);
  // Only absolute paths get the drive: "/tmp/b" becomes "Z:\tmp\b", while "a/b" becomes "a\b".
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

}  // namespace tallyvane::testing
