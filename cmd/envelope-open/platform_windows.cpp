#include <windows.h>

#include "cmd/envelope-open/platform.h"

namespace tallyvane::envelope_open {

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Winsock puts no per-process cap on sockets that a program could raise.
void AllowOpenSockets(std::size_t) {}

}  // namespace tallyvane::envelope_open
