#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/fake_powershell.h"

namespace tallyvane::fake_powershell {

void writeRaw(std::string_view bytes, bool to_error) {
  const int fd = to_error ? STDERR_FILENO : STDOUT_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string rawCommandLine() { return {}; }

void dieBySignal(int number) {
  ::signal(number, SIG_DFL);
  ::kill(::getpid(), number);
  ::pause();
}

}  // namespace tallyvane::fake_powershell
