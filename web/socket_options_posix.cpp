/*
 * Turns the platform-neutral socket settings into POSIX calls. Each setting goes through
 * setsockopt and, if one fails, stops at that failure and returns an error naming the option and
 * the errno reason. The listener is shared by duplicating its descriptor, and the last-answer flag
 * is MSG_MORE where the headers define it.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "common/os_reason.h"
#include "web/socket_options.h"

namespace tallyvane::web {
namespace {

// Seconds a new connection may stay silent before it is accepted anyway.
constexpr int kFirstBytesWait = 1;

// errno is read right after a failed setsockopt, before any other call can overwrite it; the value
// is passed by address with its size, as an int option expects.
Status SetInt(NativeSocket socket, int level, int name, int value, const char* what) {
  if (::setsockopt(static_cast<int>(socket), level, name, &value, sizeof value) == 0) {
    return Status::Ok();
  }
  return Error(std::string("setsockopt ") + what + ": " + ErrnoReason(errno));
}

}  // namespace

Status EnableKeepAlive(NativeSocket socket, std::chrono::seconds idle,
                       std::chrono::seconds interval) {
  // Keep-alive is switched on first; the idle and interval settings are set only after it
  // succeeds.
  if (Status s = SetInt(socket, SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"); !s) return s;
  if (Status s =
          SetInt(socket, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count()), "TCP_KEEPIDLE");
      !s) {
    return s;
  }
  return SetInt(socket, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count()),
                "TCP_KEEPINTVL");
}

bool AcceptedSocketsInheritOptions() { return true; }

int LastAnswerFlags() {
#ifdef MSG_MORE
  return MSG_MORE;
#else
  return 0;
#endif
}

Result<NativeSocket> ShareListener(NativeSocket socket) {
  // F_DUPFD_CLOEXEC takes the lowest free descriptor and sets close-on-exec in the same call. The
  // copy names the same open listening socket, so options set on it before apply to both.
  int copy = ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Error(std::string("fcntl F_DUPFD_CLOEXEC: ") + ErrnoReason(errno));
  return static_cast<NativeSocket>(copy);
}

Status PrepareListener(NativeSocket socket) {
  if (Status s = SetInt(socket, SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR"); !s) return s;
  return SetInt(socket, IPPROTO_TCP, TCP_DEFER_ACCEPT, kFirstBytesWait, "TCP_DEFER_ACCEPT");
}

}  // namespace tallyvane::web
