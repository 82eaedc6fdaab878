#include <winsock2.h>
// After winsock2.h, which it builds on.
#include <mstcpip.h>

#include <string>

#include "common/win32.h"
#include "web/socket_options.h"

namespace tallyvane::web {
namespace {

Error SocketError(const char* what) {
  return Error(std::string(what) + ": " +
               win32::ErrorText(static_cast<DWORD>(::WSAGetLastError())));
}

}  // namespace

Status EnableKeepAlive(NativeSocket socket, std::chrono::seconds idle,
                       std::chrono::seconds interval) {
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime = static_cast<ULONG>(idle.count() * 1000);
  settings.keepaliveinterval = static_cast<ULONG>(interval.count() * 1000);
  DWORD returned = 0;
  if (::WSAIoctl(static_cast<SOCKET>(socket), SIO_KEEPALIVE_VALS, &settings, sizeof settings,
                 /*lpvOutBuffer=*/nullptr, /*cbOutBuffer=*/0, &returned,
                 /*lpOverlapped=*/nullptr, /*lpCompletionRoutine=*/nullptr) != 0) {
    return SocketError("WSAIoctl SIO_KEEPALIVE_VALS");
  }
  return Status::Ok();
}

int LastAnswerFlags() { return 0; }

// Winsock documents no inheritance of SIO_KEEPALIVE_VALS.
bool AcceptedSocketsInheritOptions() { return false; }

// A Winsock socket has one owner for its overlapped accepts; one thread
// hands the connections out.
Result<NativeSocket> ShareListener(NativeSocket) {
  return Error("a listening socket is not shared between threads here");
}

Status PrepareListener(NativeSocket socket) {
  BOOL exclusive = TRUE;
  if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
    return SocketError("setsockopt SO_EXCLUSIVEADDRUSE");
  }
  return Status::Ok();
}

}  // namespace tallyvane::web
