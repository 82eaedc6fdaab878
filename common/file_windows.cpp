#include <windows.h>

#include <algorithm>
#include <string>

#include "common/file.h"

namespace tallyvane {
namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, /*lpDefaultChar=*/nullptr,
                                   /*lpUsedDefaultChar=*/nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// The system's description of a Win32 error code, as UTF-8.
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      /*lpSource=*/nullptr, code, /*dwLanguageId=*/0, reinterpret_cast<wchar_t*>(&buffer),
      /*nSize=*/0, /*Arguments=*/nullptr);
  if (length == 0) return "error " + std::to_string(code);
  std::string text = ToUtf8(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  return text;
}

// Converts a UTF-8 file name; false when it is not valid UTF-8.
bool ToWide(std::string_view utf8, std::wstring& out) {
  out.clear();
  if (utf8.empty()) return true;
  int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                   static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return false;
  out.resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), size);
  return true;
}

bool IsDirectory(const std::wstring& name) {
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<File> File::Open(std::string_view name, Mode mode) {
  std::wstring wide;
  if (!ToWide(name, wide)) return OsError("open", name, SystemText(ERROR_NO_UNICODE_TRANSLATION));

  // Append-data access without plain write access makes every write land at
  // the end of the file. Without security attributes the handle is not
  // inheritable. OPEN_ALWAYS keeps an existing file and its attributes; the
  // rewrite mode empties it afterwards instead of replacing it.
  DWORD access =
      mode == Mode::kAppend ? (GENERIC_READ | FILE_APPEND_DATA) : (GENERIC_READ | GENERIC_WRITE);
  HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           /*lpSecurityAttributes=*/nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    // Windows refuses a directory with "access is denied"; say what it is.
    if (code == ERROR_ACCESS_DENIED && IsDirectory(wide)) {
      return OsError("open", name, "is a directory");
    }
    return OsError("open", name, SystemText(code));
  }
  File file(std::string(name), reinterpret_cast<std::intptr_t>(h));
  if (mode == Mode::kRewrite && !::SetEndOfFile(h)) {
    return OsError("open", name, SystemText(::GetLastError()));
  }
  return file;
}

const File& File::Stdout() {
  static const File* const out =  // never closed
      new File("stdout", reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE)));
  return *out;
}

Status File::Write(std::string_view bytes) const {
  if (!is_open()) return OsError("write", name_, "file is not open");
  DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  DWORD written = 0;
  if (!::WriteFile(AsHandle(handle_), bytes.data(), size, &written, /*lpOverlapped=*/nullptr)) {
    return OsError("write", name_, SystemText(::GetLastError()));
  }
  if (written != bytes.size()) return OsError("write", name_, "short write");
  return Status::Ok();
}

void File::Close() noexcept {
  if (is_open()) ::CloseHandle(AsHandle(std::exchange(handle_, kClosed)));
}

}  // namespace tallyvane
