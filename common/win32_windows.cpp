/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls and turns Win32 error codes
 * into reason texts in the common form.
 */
#include "common/win32.h"

#include "common/os_reason.h"

namespace tallyvane::win32 {

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // The first call, without a buffer, asks for the length in bytes and the second fills a string
  // of that length; a failed length query gives an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, /*lpDefaultChar=*/nullptr,
                                         /*lpUsedDefaultChar=*/nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

bool ToWide(std::string_view utf8, std::wstring& out) {
  out.clear();
  // Empty input is valid and converts to an empty string without asking the system.
  if (utf8.empty()) return true;
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  // With MB_ERR_INVALID_CHARS an invalid sequence fails the length query, which is how invalid
  // UTF-8 comes back as false.
  if (size <= 0) return false;
  out.resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), size);
  return true;
}

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      /*lpSource=*/nullptr, code, /*dwLanguageId=*/0, reinterpret_cast<wchar_t*>(&buffer),
      /*nSize=*/0, /*Arguments=*/nullptr);
  // When the system has no text for the code, the decimal code itself is given.
  if (length == 0) return "error " + std::to_string(code);
  // The buffer was allocated by FormatMessageW and is freed with LocalFree; OsReason then drops
  // the trailing full stop and line end.
  std::string text = ToUtf8(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  return OsReason(text);
}

}  // namespace tallyvane::win32
