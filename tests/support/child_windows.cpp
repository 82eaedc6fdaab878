#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/win32.h"
#include "hostinfo/launch.h"
#include "tests/support/child.h"

namespace tallyvane::testing {
namespace {

using win32::ScopedHandle;

std::wstring Wide(std::string_view utf8) {
  std::wstring wide;
  win32::ToWide(utf8, wide);
  return wide;
}

HANDLE OpenForChild(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       /*hTemplateFile=*/nullptr);
}

// Starts `program` as `setup` says, standard output and error into the
// files `out` and `err`; returns the process handle, or none when it cannot
// be started.
ScopedHandle Spawn(const std::string& program, const ChildSetup& setup,
                   const std::filesystem::path& out, const std::filesystem::path& err) {
  ScopedHandle handles[] = {
      ScopedHandle(OpenForChild(setup.stdin_file.empty() ? L"NUL" : setup.stdin_file.wstring(),
                                /*write=*/false)),
      ScopedHandle(OpenForChild(out.wstring(), /*write=*/true)),
      ScopedHandle(OpenForChild(err.wstring(), /*write=*/true))};
  if (!handles[0] || !handles[1] || !handles[2]) return {};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles[0].get();
  startup.hStdOutput = handles[1].get();
  startup.hStdError = handles[2].get();
  const std::wstring wide_program = Wide(program);
  std::wstring command_line = hostinfo::QuoteArgument(wide_program);
  for (const std::string& arg : setup.args)
    command_line += L" " + hostinfo::QuoteArgument(Wide(arg));
  const std::wstring dir = setup.work_dir.wstring();
  PROCESS_INFORMATION info{};
  // Wine has been seen to fail a process start once in a long run of them;
  // a second try tells that apart from a program that cannot start.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (::CreateProcessW(wide_program.c_str(), command_line.data(),
                         /*lpProcessAttributes=*/nullptr, /*lpThreadAttributes=*/nullptr,
                         /*bInheritHandles=*/TRUE, /*dwCreationFlags=*/0,
                         /*lpEnvironment=*/nullptr, dir.empty() ? nullptr : dir.c_str(), &startup,
                         &info)) {
      ::CloseHandle(info.hThread);
      return ScopedHandle(info.hProcess);
    }
    std::fprintf(stderr, "CreateProcessW %s failed (attempt %d): error %lu\n", program.c_str(),
                 attempt, ::GetLastError());
    ::Sleep(100);
  }
  return {};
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
  explicit WindowsProcess(ScopedHandle process) : process_(std::move(process)) {}
  ~WindowsProcess() override {
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.get(), 1);
      ::WaitForSingleObject(process_.get(), 10000);
    }
  }

  // Nothing shows a console handler from outside; the program registers it
  // right after it has started serving, so a moment is ample.
  bool WaitForInterruptHandler(std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(500)));
    return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
  }

  bool Interrupt(Key key) override {
    DWORD event = key == Key::kCtrlC ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    return ::GenerateConsoleCtrlEvent(event, /*dwProcessGroupId=*/0) != 0;
  }

  bool Terminate() override { return false; }

  std::optional<std::uint32_t> Wait(std::chrono::milliseconds timeout) override {
    if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  ScopedHandle process_;
};

}  // namespace

namespace detail {

std::optional<std::uint32_t> RunToEnd(const std::string& program, const ChildSetup& setup,
                                      const std::filesystem::path& out,
                                      const std::filesystem::path& err) {
  const ScopedHandle process = Spawn(program, setup, out, err);
  if (!process) return std::nullopt;
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  return code;
}

}  // namespace detail

std::unique_ptr<Process> Process::Start(const std::string& program,
                                        const std::filesystem::path& dir,
                                        const std::filesystem::path& out,
                                        const std::filesystem::path& err) {
  OwnConsole();
  ScopedHandle process = Spawn(program, InDirectory(dir), out, err);
  if (!process) return nullptr;
  return std::make_unique<WindowsProcess>(std::move(process));
}

ScopedStdinFeed::ScopedStdinFeed(std::string_view bytes) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, /*nSize=*/0)) return;
  DWORD written = 0;
  ::WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(write_end);
  saved_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
  pipe_ = reinterpret_cast<std::intptr_t>(read_end);
  ::SetStdHandle(STD_INPUT_HANDLE, read_end);
}

ScopedStdinFeed::~ScopedStdinFeed() {
  if (pipe_ == -1) return;
  ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
  ::CloseHandle(reinterpret_cast<HANDLE>(pipe_));
}

}  // namespace tallyvane::testing
