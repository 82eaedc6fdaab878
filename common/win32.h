// Small Win32 helpers shared by the Windows files of every component: a
// handle owner, UTF-8/UTF-16 conversion and the text of a Win32 error code.
// Windows build only.
//
//   win32::ScopedHandle h(::CreateFileW(...));
//   if (!h) return Error("open x: " + win32::ErrorText(::GetLastError()));
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace tallyvane::win32 {

// Owns a kernel handle; nothing closes one by hand. Both null and
// INVALID_HANDLE_VALUE mean "no handle".
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ScopedHandle(ScopedHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (*this) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

std::string ToUtf8(std::wstring_view wide);

// Converts UTF-8 to UTF-16; false (and `out` empty) when `utf8` is not valid UTF-8.
bool ToWide(std::string_view utf8, std::wstring& out);

// The system's text for a Win32 error code in the programs' common form
// (see common/os_reason.h): "access is denied".
std::string ErrorText(DWORD code);

}  // namespace tallyvane::win32
