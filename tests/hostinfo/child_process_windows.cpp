/*
 * Implements the same helpers on Windows with wide-character Win32 calls: UTF-8 text is widened
 * for every API and narrowed back, environment changes go to both the process block and the C
 * runtime, paths from a Linux build are mapped to the Z: drive, and standard input is swapped
 * through SetStdHandle. RunProgram opens inheritable handles for NUL and two capture files, starts
 * the program with them as its standard handles, waits, closes every handle and reads the capture
 * files.
 */
#include <cstdio>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "tests/hostinfo/child_process.h"

namespace tallyvane::testing {
namespace {

// Two passes: the first call, with no buffer, returns the UTF-16 length, and the second fills a
// string of that size; empty input returns early.
std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The same two-pass conversion, back to UTF-8.
std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// The handle is inheritable so a child started with bInheritHandles TRUE can use it; writing
// creates or truncates the file, while reading requires it to exist.
HANDLE openForChild(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       /*hTemplateFile=*/nullptr);
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const std::wstring wide = widen(name);
  // The first call returns the needed size with room for the terminator, or 0 when the variable is
  // unset; the second returns the length without it, which the resize keeps.
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), size));
  return narrow(value);
}

// Both the process environment (what CreateProcessW hands on) and the C
// runtime's copy (what getenv reads) are updated.
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide = widen(name);
  if (value) {
    const std::wstring wide_value = widen(*value);
    ::SetEnvironmentVariableW(wide.c_str(), wide_value.c_str());
    ::_wputenv_s(wide.c_str(), wide_value.c_str());
  } else {
    ::SetEnvironmentVariableW(wide.c_str(), nullptr);
    ::_wputenv_s(wide.c_str(), L"");
  }
}

std::string NativePath(std::string_view build_path) {
  std::string path(build_path);
  // For example "/build/x" becomes "Z:\build\x", while "C:/a" only has its slashes turned.
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

ScopedStdinFeed::ScopedStdinFeed(std::string_view bytes) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // On failure pipe_ stays -1, which the destructor checks before restoring anything.
  if (!::CreatePipe(&read_end, &write_end, &inheritable, /*nSize=*/0)) return;
  DWORD written = 0;
  ::WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(write_end);
  // The previous handle is kept and not closed, so the destructor can put it back unchanged.
  saved_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
  pipe_ = reinterpret_cast<std::intptr_t>(read_end);
  ::SetStdHandle(STD_INPUT_HANDLE, read_end);
}

ScopedStdinFeed::~ScopedStdinFeed() {
  if (pipe_ == -1) return;
  ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
  ::CloseHandle(reinterpret_cast<HANDLE>(pipe_));
}

ChildResult RunProgram(const std::string& program, const std::filesystem::path& capture_dir) {
  ChildResult result;
  const std::filesystem::path out_path = capture_dir / "stdout";
  const std::filesystem::path err_path = capture_dir / "stderr";
  const HANDLE input = openForChild(L"NUL", false);
  const HANDLE out = openForChild(out_path.wstring(), true);
  const HANDLE err = openForChild(err_path.wstring(), true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  const std::wstring wide_program = widen(program);
  // The program path is quoted so a path with blanks stays one argument; CreateProcessW may write
  // into the command line, so it lives in a mutable string.
  std::wstring command_line = L"\"" + wide_program + L"\"";
  PROCESS_INFORMATION info{};
  // Wine has been seen to fail a process start once in a long run of them;
  // a second try tells that apart from a program that cannot start.
  bool created = false;
  // Up to three attempts, each failure logged with its error code and followed by a 100 ms pause.
  for (int attempt = 1; attempt <= 3 && !created; ++attempt) {
    created = ::CreateProcessW(wide_program.c_str(), command_line.data(), nullptr, nullptr,
                               /*bInheritHandles=*/TRUE, /*dwCreationFlags=*/0,
                               /*lpEnvironment=*/nullptr, /*lpCurrentDirectory=*/nullptr, &startup,
                               &info);
    if (!created) {
      std::fprintf(stderr, "CreateProcessW %s failed (attempt %d): error %lu\n", program.c_str(),
                   attempt, ::GetLastError());
      ::Sleep(100);
    }
  }
  if (created) {
    result.started = true;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    result.exit_code = code;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  // The parent's copies are closed before reading, also after a failed start, so none stays open
  // while the capture files are read; handles whose open failed are skipped.
  for (HANDLE h : {input, out, err}) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace tallyvane::testing
