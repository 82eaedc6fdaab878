#include <windows.h>

#include <mutex>
#include <thread>

#include "tests/service/process.h"

namespace tallyvane::testing {
namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

HANDLE OpenForChild(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       /*hTemplateFile=*/nullptr);
}

BOOL WINAPI IgnoreInterrupts(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// Console events reach every process attached to a console. The test gets a
// console of its own (not the one of whoever started it), which its children
// share, and ignores the interrupts it sends them. A handler, not the ignore
// flag, keeps the test alive: the flag would be inherited by the children.
void OwnConsole() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::FreeConsole();
    ::AllocConsole();
    ::SetConsoleCtrlHandler(IgnoreInterrupts, /*Add=*/TRUE);
  });
}

class WindowsProcess : public Process {
 public:
  explicit WindowsProcess(HANDLE process) : process_(process) {}
  ~WindowsProcess() override {
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_, 1);
      ::WaitForSingleObject(process_, 10000);
    }
    ::CloseHandle(process_);
  }

  // Nothing shows a console handler from outside; the program registers it
  // right after it has started serving, so a moment is ample.
  bool WaitForInterruptHandler(std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(500)));
    return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }

  bool Interrupt(Key key) override {
    DWORD event = key == Key::kCtrlC ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    return ::GenerateConsoleCtrlEvent(event, /*dwProcessGroupId=*/0) != 0;
  }

  bool Terminate() override { return false; }

  std::optional<int> Wait(std::chrono::milliseconds timeout) override {
    if (::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }

 private:
  HANDLE process_;
};

}  // namespace

std::unique_ptr<Process> Process::Start(const std::string& program,
                                        const std::filesystem::path& dir,
                                        const std::filesystem::path& out,
                                        const std::filesystem::path& err) {
  OwnConsole();
  HANDLE handles[] = {OpenForChild(L"NUL", false), OpenForChild(out.wstring(), true),
                      OpenForChild(err.wstring(), true)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles[0];
  startup.hStdOutput = handles[1];
  startup.hStdError = handles[2];
  std::wstring wide_program = Widen(program);
  std::wstring command_line = L"\"" + wide_program + L"\"";
  std::wstring wide_dir = dir.wstring();
  PROCESS_INFORMATION info{};
  BOOL started = ::CreateProcessW(wide_program.c_str(), command_line.data(),
                                  /*lpProcessAttributes=*/nullptr, /*lpThreadAttributes=*/nullptr,
                                  /*bInheritHandles=*/TRUE, /*dwCreationFlags=*/0,
                                  /*lpEnvironment=*/nullptr, wide_dir.c_str(), &startup, &info);
  for (HANDLE h : handles) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (!started) return nullptr;
  ::CloseHandle(info.hThread);
  return std::make_unique<WindowsProcess>(info.hProcess);
}

}  // namespace tallyvane::testing
