/*
 * Runs a program through CreateProcessW. Paths and arguments are converted from UTF-8 to UTF-16,
 * the command line is built from quoted arguments, and three inheritable file handles become the
 * child's standard input, output and error. The parent waits without a time limit, takes the exit
 * code, and reads child.out and child.err only after its own handles to them are closed.
 */
#include <windows.h>

#include "child.h"

namespace tallyvane::testing {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // Two calls: the first gets the UTF-16 length n, the second fills a buffer of that size; empty
  // input returns before either call.
  const int n = MultiByteToWideChar(CP_UTF8, /*dwFlags=*/0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Quotes one argument so that CommandLineToArgvW (and the C runtime) read it
// back unchanged.
std::wstring Quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character is known. Before a quote they are doubled
    // and one more escapes the quote; elsewhere they stay as they are. For example, the argument
    // a\"b becomes "a\\\"b".
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Closes the wrapped handle at scope exit. Copying is deleted so no handle is closed twice, and
// both INVALID_HANDLE_VALUE and null count as empty.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

HANDLE OpenInheritable(const std::string& path, bool write) {
  // bInheritHandle TRUE lets CreateProcessW pass these handles to the child. Write handles use
  // CREATE_ALWAYS, which empties an existing output file; read handles need the file to exist.
  SECURITY_ATTRIBUTES sa{sizeof sa, /*lpSecurityDescriptor=*/nullptr, /*bInheritHandle=*/TRUE};
  return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL,
                     /*hTemplateFile=*/nullptr);
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& work_dir, const std::string& stdin_path) {
  const std::string out_path = work_dir + "/child.out";
  const std::string err_path = work_dir + "/child.err";
  ChildResult result;
  {
    Handle in(OpenInheritable(stdin_path, /*write=*/false));
    Handle out(OpenInheritable(out_path, /*write=*/true));
    Handle err(OpenInheritable(err_path, /*write=*/true));
    if (in.get() == INVALID_HANDLE_VALUE || out.get() == INVALID_HANDLE_VALUE ||
        err.get() == INVALID_HANDLE_VALUE) {
      return result;
    }
    std::wstring command_line = Quote(Wide(program));
    for (const std::string& arg : args) command_line += L" " + Quote(Wide(arg));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    const std::wstring dir = Wide(work_dir);
    // lpCommandLine must point to writable memory, hence the non-const buffer of a local string.
    if (!CreateProcessW(Wide(program).c_str(), command_line.data(),
                        /*lpProcessAttributes=*/nullptr, /*lpThreadAttributes=*/nullptr,
                        /*bInheritHandles=*/TRUE, /*dwCreationFlags=*/0,
                        /*lpEnvironment=*/nullptr, dir.c_str(), &si, &pi)) {
      return result;
    }
    Handle process(pi.hProcess);
    Handle thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code)) result.exit_code = static_cast<int>(code);
  }
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

}  // namespace tallyvane::testing
