#include <windows.h>

#include "tests/support/fake_powershell.h"

namespace tallyvane::fake_powershell {

void writeRaw(std::string_view bytes, bool to_error) {
  const HANDLE handle = ::GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < 65536 ? bytes.size() : 65536);
    if (!::WriteFile(handle, bytes.data(), chunk, &written, /*lpOverlapped=*/nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

std::string rawCommandLine() {
  const std::wstring_view wide = ::GetCommandLineW();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

void dieBySignal(int) {}

}  // namespace tallyvane::fake_powershell
