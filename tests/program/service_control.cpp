// What the service manager reports about one service, for the service test
// under Wine, whose sc.exe neither shows the accepted controls nor sends
// INTERROGATE:
//
//   service_control start <name>        starts it; prints the error code of
//                                       a failed start, which sc does not
//   service_control query <name>        prints the current status
//   service_control interrogate <name>  asks the service itself and prints
//                                       the status it answers with
//   service_control wait <name> <state> <seconds>
//       polls until the service is in <state> (a number, e.g. 4 RUNNING) or
//       STOPPED, or the time is up; prints whether RUNNING was seen on the
//       way ("seen_running=0|1") and the last status
//   service_control hold <seconds>
//       just stays alive: Wine ends its service manager, and the services
//       with it, soon after the last ordinary process has ended
//
// A status prints as "state=4 accepted=5 win32=0 specific=0". Exit status 0
// on success, 1 when a call fails (its error code is printed), 2 for usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct Handle {
  SC_HANDLE h;
  ~Handle() {
    if (h != nullptr) ::CloseServiceHandle(h);
  }
};

int Fail(const char* call) {
  std::printf("%s failed: %lu\n", call, ::GetLastError());
  return 1;
}

void Print(const SERVICE_STATUS& s) {
  std::printf("state=%lu accepted=%lu win32=%lu specific=%lu\n", s.dwCurrentState,
              s.dwControlsAccepted, s.dwWin32ExitCode, s.dwServiceSpecificExitCode);
}

bool Query(SC_HANDLE service, SERVICE_STATUS& out) {
  SERVICE_STATUS_PROCESS p{};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&p),
                              sizeof p, &needed)) {
    return false;
  }
  out = {p.dwServiceType,
         p.dwCurrentState,
         p.dwControlsAccepted,
         p.dwWin32ExitCode,
         p.dwServiceSpecificExitCode,
         p.dwCheckPoint,
         p.dwWaitHint};
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  if (command == L"hold") {
    ::Sleep(1000 * std::wcstoul(argv[2], nullptr, 10));
    return 0;
  }
  Handle manager{
      ::OpenSCManagerW(/*lpMachineName=*/nullptr, /*lpDatabaseName=*/nullptr, SC_MANAGER_CONNECT)};
  if (manager.h == nullptr) return Fail("OpenSCManagerW");
  Handle service{::OpenServiceW(manager.h, argv[2],
                                SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE)};
  if (service.h == nullptr) return Fail("OpenServiceW");

  SERVICE_STATUS status{};
  if (command == L"start") {
    if (!::StartServiceW(service.h, /*dwNumServiceArgs=*/0, /*lpServiceArgVectors=*/nullptr)) {
      return Fail("StartServiceW");
    }
    if (!Query(service.h, status)) return Fail("QueryServiceStatusEx");
  } else if (command == L"query") {
    if (!Query(service.h, status)) return Fail("QueryServiceStatusEx");
  } else if (command == L"interrogate") {
    if (!::ControlService(service.h, SERVICE_CONTROL_INTERROGATE, &status)) {
      return Fail("ControlService");
    }
  } else if (command == L"wait" && argc == 5) {
    const DWORD target = std::wcstoul(argv[3], nullptr, 10);
    const ULONGLONG end = ::GetTickCount64() + 1000ULL * std::wcstoul(argv[4], nullptr, 10);
    bool seen_running = false;
    do {
      if (!Query(service.h, status)) return Fail("QueryServiceStatusEx");
      seen_running = seen_running || status.dwCurrentState == SERVICE_RUNNING;
      if (status.dwCurrentState == target || status.dwCurrentState == SERVICE_STOPPED) break;
      ::Sleep(20);
    } while (::GetTickCount64() < end);
    std::printf("seen_running=%d ", seen_running ? 1 : 0);
  } else {
    return 2;
  }
  Print(status);
  return 0;
}
