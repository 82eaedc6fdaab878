// The command runner on Windows: CreateProcessW with pipes, the search path
// with PATHEXT.
#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/win32.h"
#include "hostinfo/launch.h"
#include "hostinfo/runner.h"

namespace tallyvane::hostinfo {
namespace {

constexpr wchar_t kProgram[] = L"powershell";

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

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The first existing file "powershell<ext>" that the search tries.
std::optional<std::wstring> findOnPath() {
  for (std::wstring& file :
       WindowsCandidates(environmentVariable(L"PATH"), environmentVariable(L"PATHEXT"), kProgram)) {
    if (isFile(file)) return std::move(file);
  }
  return std::nullopt;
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
  if (!program) return NotFoundError(win32::ToUtf8(kProgram), "%PATH%");
  const auto start_failure = [&](DWORD code) {
    return StartError(win32::ToUtf8(*program), win32::ErrorText(code));
  };

  std::wstring wide_text;
  if (!win32::ToWide(command_text, wide_text)) return start_failure(ERROR_NO_UNICODE_TRANSLATION);

  ChildStdio stdio;
  if (!openChildStdio(stdio)) return start_failure(::GetLastError());
  ScopedHandle process;
  const std::wstring command_line = std::wstring(kProgram) + L" " + QuoteArgument(wide_text);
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
  if (Status ended = ExitCodeStatus(exit_code); !ended) return std::move(ended).error();
  return output;
}

}  // namespace tallyvane::hostinfo
