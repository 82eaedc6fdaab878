/*
 * The raw command line comes from GetCommandLineW as UTF-8, and dieBySignal returns at once, so
 * the caller goes on to report that signals are missing.
 */
#include <windows.h>

#include "tests/support/fake_powershell.h"

namespace tallyvane::fake_powershell {

std::string rawCommandLine() {
  const std::wstring_view wide = ::GetCommandLineW();
  // The first call only measures the UTF-8 size; a failure gives 0 and so an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

void dieBySignal(int) {}

}  // namespace tallyvane::fake_powershell
