// Console mode only: there is no service manager to talk to on this
// platform. SIGINT stops the program in order; every other signal keeps its
// default handling.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/os_reason.h"
#include "service/service.h"

namespace tallyvane::service {
namespace {

// The write end of the self-pipe that the SIGINT handler pokes.
volatile sig_atomic_t interrupt_pipe_write = -1;

extern "C" void OnInterrupt(int /*signal*/) {
  int saved = errno;
  char byte = 0;
  // A full pipe already holds a pending interrupt; nothing is lost.
  [[maybe_unused]] ssize_t n = ::write(interrupt_pipe_write, &byte, 1);
  errno = saved;
}

Error SystemError(const char* call) { return Error(std::string(call) + ": " + ErrnoReason(errno)); }

// Registers for SIGINT and waits for the first one. The handler is installed
// only now, after Start, so an interrupt during start-up still ends the
// process at once, and the threads Start created need no signal mask.
Status WaitForInterrupt() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return SystemError("pipe2");
  interrupt_pipe_write = fds[1];

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the read below must end with EINTR, or a runtime that
  // runs handlers only when a call returns (ThreadSanitizer's does) would
  // never run ours. Other threads' calls may end with EINTR once; the
  // process is about to end anyway.
  action.sa_flags = 0;
  if (::sigaction(SIGINT, &action, nullptr) != 0) return SystemError("sigaction");

  char byte;
  ssize_t n;
  do {
    n = ::read(fds[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return SystemError("read");
  return Status::Ok();
}

}  // namespace

Status Run(Lifecycle& program) {
  if (Status s = program.Init(Environment{.is_service = false}); !s) return s;
  if (Status s = program.Start(); !s) return s;
  if (Status s = WaitForInterrupt(); !s) return s;
  return program.Stop();
}

}  // namespace tallyvane::service
