// Service mode under the Service Control Manager, console mode otherwise.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/win32.h"
#include "service/lifecycle_task.h"
#include "service/service.h"

namespace tallyvane::service {
namespace {

using win32::ScopedHandle;

// "<call>: <system text>".
Error Win32Error(std::string_view call, DWORD code) {
  return Error(std::string(call) + ": " + win32::ErrorText(code));
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), /*bIgnoreCase=*/TRUE) == CSTR_EQUAL;
}

std::wstring_view BaseName(std::wstring_view path) {
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// ntdll's NtQueryInformationProcess is not in the import libraries of every
// toolchain; it is looked up at run time.
using NtQueryInformationProcessFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG,
                                                     PULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

Result<DWORD> ParentProcessId(HMODULE ntdll) {
  auto query = reinterpret_cast<NtQueryInformationProcessFn>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationProcess")));
  if (query == nullptr) return Win32Error("NtQueryInformationProcess", ::GetLastError());
  PROCESS_BASIC_INFORMATION info{};
  NTSTATUS status = query(::GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info,
                          /*ReturnLength=*/nullptr);
  if (status < 0) {
    auto to_dos = reinterpret_cast<RtlNtStatusToDosErrorFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    DWORD code = to_dos != nullptr ? to_dos(status) : ERROR_GEN_FAILURE;
    return Win32Error("NtQueryInformationProcess", code);
  }
  return static_cast<DWORD>(info.InheritedFromUniqueProcessId);
}

Result<std::wstring> ProcessImagePath(DWORD pid) {
  ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION,
                                     /*bInheritHandle=*/FALSE, pid));
  if (!process) return Win32Error("OpenProcess", ::GetLastError());
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  if (!::QueryFullProcessImageNameW(process.get(), /*dwFlags=*/0, path, &length)) {
    return Win32Error("QueryFullProcessImageNameW", ::GetLastError());
  }
  return std::wstring(path, length);
}

Result<std::wstring> SystemDirectory() {
  UINT size = ::GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return Win32Error("GetSystemDirectoryW", ::GetLastError());
  std::wstring dir(size, L'\0');
  UINT length = ::GetSystemDirectoryW(dir.data(), size);
  if (length == 0 || length >= size) return Win32Error("GetSystemDirectoryW", ::GetLastError());
  dir.resize(length);
  return dir;
}

// True when the parent process is the Service Control Manager's own process.
Result<bool> RunsUnderServiceManager() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return Win32Error("GetModuleHandleW", ::GetLastError());
  Result<DWORD> parent = ParentProcessId(ntdll);
  if (!parent) return parent.error();

  DWORD session = 0;
  if (!::ProcessIdToSessionId(*parent, &session)) return false;
  // Wine runs every process, services.exe included, in session 1: no session test there.
  bool on_wine = ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  if (session != 0 && !on_wine) return false;

  Result<std::wstring> image = ProcessImagePath(*parent);
  if (!image) return image.error();
  if (!EqualNoCase(BaseName(*image), L"services.exe")) return false;

  Result<std::wstring> system_dir = SystemDirectory();
  if (!system_dir) return system_dir.error();
  return EqualNoCase(*image, *system_dir + L"\\services.exe");
}

// A service starts in the system directory; the program keeps its files
// beside the executable instead.
Status ChangeToExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        ::GetModuleFileNameW(/*hModule=*/nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return Win32Error("GetModuleFileNameW", ::GetLastError());
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  std::wstring dir = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  if (dir.empty() || dir.back() == L':') dir += L'\\';  // a drive's root keeps its backslash
  if (!::SetCurrentDirectoryW(dir.c_str())) {
    // Read before ToUtf8, whose conversion calls may set the last error.
    const DWORD code = ::GetLastError();
    return Error("chdir " + win32::ToUtf8(dir) + ": " + win32::ErrorText(code));
  }
  return Status::Ok();
}

// --- Service mode -----------------------------------------------------------

// What the dispatcher's callbacks share with Run; they take no context of
// ours until the control handler is registered.
struct ServiceContext {
  Lifecycle* program = nullptr;
  ControlQueue controls;
  ErrorSlot errors;
  SERVICE_STATUS_HANDLE status_handle = nullptr;
};
ServiceContext* service_context = nullptr;

DWORD WINAPI ControlHandler(DWORD control, DWORD /*event_type*/, LPVOID /*event_data*/,
                            LPVOID context) {
  static_cast<ServiceContext*>(context)->controls.Push(control);
  return NO_ERROR;
}

void ReportStatus(SERVICE_STATUS_HANDLE handle, const ServiceStatus& status) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = static_cast<DWORD>(status.state);
  s.dwControlsAccepted = status.controls_accepted;
  s.dwWin32ExitCode = status.win32_exit_code;
  s.dwServiceSpecificExitCode = status.service_exit_code;
  // A failed report leaves nothing to do: the manager is the only listener.
  ::SetServiceStatus(handle, &s);
}

// Start parameters are accepted and ignored.
void WINAPI ServiceMain(DWORD /*argc*/, LPWSTR* /*argv*/) {
  ServiceContext& ctx = *service_context;
  ctx.status_handle = ::RegisterServiceCtrlHandlerExW(/*lpServiceName=*/L"", ControlHandler, &ctx);
  if (ctx.status_handle == nullptr) {
    ctx.errors.Set(Win32Error("RegisterServiceCtrlHandlerExW", ::GetLastError()));
    return;
  }
  RunLifecycleTask(*ctx.program, ctx.controls, ctx.errors,
                   [&ctx](const ServiceStatus& s) { ReportStatus(ctx.status_handle, s); });
}

Status RunService(Lifecycle& program) {
  ServiceContext ctx;
  ctx.program = &program;
  service_context = &ctx;
  // An own-process service may leave its name empty, so the program runs
  // under whatever name it was installed.
  wchar_t empty_name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{empty_name, ServiceMain}, {nullptr, nullptr}};
  bool connected = ::StartServiceCtrlDispatcherW(table) != 0;
  DWORD connect_error = connected ? 0 : ::GetLastError();
  service_context = nullptr;

  if (std::optional<Error> failed = ctx.errors.Take()) return *std::move(failed);
  if (!connected) return Win32Error("StartServiceCtrlDispatcherW", connect_error);
  return Status::Ok();
}

// --- Console mode -----------------------------------------------------------

HANDLE interrupt_event = nullptr;

// Ctrl+C and Ctrl+Break stop the program; close, log-off and shutdown go on
// to the default handling, which ends the process without Stop.
BOOL WINAPI ConsoleHandler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ::SetEvent(interrupt_event);
  return TRUE;
}

// Registered only after Start: an interrupt during start-up ends the process
// at once through the default handling.
Status WaitForInterrupt() {
  static ScopedHandle event(::CreateEventW(/*lpEventAttributes=*/nullptr, /*bManualReset=*/TRUE,
                                           /*bInitialState=*/FALSE, /*lpName=*/nullptr));
  if (!event) return Win32Error("CreateEventW", ::GetLastError());
  interrupt_event = event.get();
  if (!::SetConsoleCtrlHandler(ConsoleHandler, /*Add=*/TRUE)) {
    return Win32Error("SetConsoleCtrlHandler", ::GetLastError());
  }
  if (::WaitForSingleObject(event.get(), INFINITE) != WAIT_OBJECT_0) {
    return Win32Error("WaitForSingleObject", ::GetLastError());
  }
  return Status::Ok();
}

Status RunConsole(Lifecycle& program) {
  if (Status s = program.Start(); !s) return s;
  if (Status s = WaitForInterrupt(); !s) return s;
  return program.Stop();
}

}  // namespace

Status Run(Lifecycle& program) {
  Result<bool> is_service = RunsUnderServiceManager();
  if (!is_service) return is_service.error();
  if (*is_service) {
    if (Status s = ChangeToExecutableDirectory(); !s) return s;
  }
  if (Status s = program.Init(Environment{.is_service = *is_service}); !s) return s;
  return *is_service ? RunService(program) : RunConsole(program);
}

}  // namespace tallyvane::service
