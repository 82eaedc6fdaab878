// The command runner on Windows: CreateProcessW with pipes, the search path
// with PATHEXT.
#include <windows.h>

#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostinfo/runner.h"

#include "common/win32.h"

namespace tallyvane::hostinfo {
namespace {

constexpr wchar_t kProgram[] = L"powershell";
constexpr wchar_t kDefaultExtensions[] = L".com;.exe;.bat;.cmd";

using win32::ScopedHandle;

// Owns an attribute list for STARTUPINFOEXW.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, count, /*dwFlags=*/0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, count, /*dwFlags=*/0, &size)) list_ = nullptr;
  }
  ~AttributeList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::wstring environmentVariable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

// Splits a PATH value at ';'. A double-quoted stretch may hold ';'; the
// quotation marks themselves are not part of the entry.
std::vector<std::wstring> splitPath(std::wstring_view value) {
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

// The PATHEXT extensions in lower case, each with its leading dot.
std::vector<std::wstring> executableExtensions() {
  std::wstring value = environmentVariable(L"PATHEXT");
  if (value.empty()) value = kDefaultExtensions;
  std::vector<std::wstring> extensions;
  for (std::wstring& ext : splitPath(value)) {
    if (ext.empty()) continue;
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    if (ext[0] != L'.') ext.insert(0, 1, L'.');
    extensions.push_back(std::move(ext));
  }
  return extensions;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The first existing file "powershell<ext>" in the PATH directories, in
// order, trying the extensions in order. Only the listed directories are
// searched: not the working directory, nor the program's own.
std::optional<std::wstring> findOnPath() {
  const std::vector<std::wstring> extensions = executableExtensions();
  for (const std::wstring& dir : splitPath(environmentVariable(L"PATH"))) {
    if (dir.empty()) continue;
    std::wstring base = dir;
    if (base.back() != L'\\' && base.back() != L'/') base.push_back(L'\\');
    base += kProgram;
    for (const std::wstring& ext : extensions) {
      if (isFile(base + ext)) return base + ext;
    }
  }
  return std::nullopt;
}

// Quotes one command-line argument so that the usual Windows argument
// parsing gives it back unchanged.
std::wstring quoteArgument(std::wstring_view argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// A pipe whose write end the child inherits; the read end stays ours.
bool makePipe(ScopedHandle& read_end, ScopedHandle& write_end) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!::CreatePipe(&r, &w, &inheritable, /*nSize=*/0)) return false;
  read_end = ScopedHandle(r);
  write_end = ScopedHandle(w);
  return ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, /*dwFlags=*/0) != 0;
}

// Reads `pipe` until the writer closed it; false on a read error.
bool readToEnd(HANDLE pipe, std::string* output) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(pipe, buffer, sizeof buffer, &n, /*lpOverlapped=*/nullptr)) {
      return ::GetLastError() == ERROR_BROKEN_PIPE;  // the writer's end is closed
    }
    if (output != nullptr) output->append(buffer, n);
  }
}

// The child's handles: standard input from NUL, output and error into pipes.
struct ChildStdio {
  ScopedHandle input, out_read, out_write, err_read, err_write;
};

bool openChildStdio(ChildStdio& stdio) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  stdio.input = ScopedHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, /*dwFlagsAndAttributes=*/0,
                                           /*hTemplateFile=*/nullptr));
  return stdio.input && makePipe(stdio.out_read, stdio.out_write) &&
         makePipe(stdio.err_read, stdio.err_write);
}

// Starts `program`, handing it only the three standard handles. Returns 0
// or the Win32 error code of the failure.
DWORD startChild(const std::wstring& program, std::wstring command_line, const ChildStdio& stdio,
                 ScopedHandle& process) {
  HANDLE inherited[] = {stdio.input.get(), stdio.out_write.get(), stdio.err_write.get()};
  AttributeList attributes(1);
  if (attributes.get() == nullptr ||
      !::UpdateProcThreadAttribute(attributes.get(), /*dwFlags=*/0,
                                   PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   /*lpPreviousValue=*/nullptr, /*lpReturnSize=*/nullptr)) {
    return ::GetLastError();
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = stdio.input.get();
  startup.StartupInfo.hStdOutput = stdio.out_write.get();
  startup.StartupInfo.hStdError = stdio.err_write.get();
  startup.lpAttributeList = attributes.get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), /*lpProcessAttributes=*/nullptr,
                        /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/TRUE,
                        EXTENDED_STARTUPINFO_PRESENT, /*lpEnvironment=*/nullptr,
                        /*lpCurrentDirectory=*/nullptr, &startup.StartupInfo, &info)) {
    return ::GetLastError();
  }
  ::CloseHandle(info.hThread);
  process = ScopedHandle(info.hProcess);
  return 0;
}

}  // namespace

Result<std::string> runPowerShell(std::string_view command_text) {
  const std::optional<std::wstring> program = findOnPath();
  if (!program) return Error(R"(exec: "powershell": executable file not found in %PATH%)");
  const auto start_failure = [&](DWORD code) {
    return Error("fork/exec " + win32::ToUtf8(*program) + ": " + win32::ErrorText(code));
  };

  std::wstring wide_text;
  if (!win32::ToWide(command_text, wide_text)) return start_failure(ERROR_NO_UNICODE_TRANSLATION);

  ChildStdio stdio;
  if (!openChildStdio(stdio)) return start_failure(::GetLastError());
  ScopedHandle process;
  const std::wstring command_line = std::wstring(kProgram) + L" " + quoteArgument(wide_text);
  if (DWORD code = startChild(*program, command_line, stdio, process); code != 0) {
    return start_failure(code);
  }
  // Only the child holds the write ends now, so the reads end when it does.
  stdio.input.reset();
  stdio.out_write.reset();
  stdio.err_write.reset();

  std::thread error_reader([pipe = stdio.err_read.get()] { readToEnd(pipe, /*output=*/nullptr); });
  std::string output;
  const bool read_ok = readToEnd(stdio.out_read.get(), &output);
  const DWORD read_error = read_ok ? 0 : ::GetLastError();
  if (!read_ok) stdio.out_read.reset();  // a child still writing gets an error, not a full pipe
  error_reader.join();

  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) {
    return Error("wait: " + win32::ErrorText(::GetLastError()));
  }
  if (!read_ok) return Error("read: " + win32::ErrorText(read_error));
  if (exit_code != 0) return Error("exit status " + std::to_string(exit_code));
  return output;
}

void writeStandardError(std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < 65536 ? bytes.size() : 65536);
    if (!::WriteFile(handle, bytes.data(), chunk, &written, /*lpOverlapped=*/nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace tallyvane::hostinfo
