#include <windows.h>

#include <string>

#include "common/file.h"
#include "common/win32.h"

namespace tallyvane {
namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool IsDirectory(const std::wstring& name) {
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<File> File::Open(std::string_view name, Mode mode) {
  std::wstring wide;
  if (!win32::ToWide(name, wide)) {
    return OsError("open", name, win32::ErrorText(ERROR_NO_UNICODE_TRANSLATION));
  }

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
    return OsError("open", name, win32::ErrorText(code));
  }
  File file(std::string(name), reinterpret_cast<std::intptr_t>(h));
  if (mode == Mode::kRewrite && !::SetEndOfFile(h)) {
    return OsError("open", name, win32::ErrorText(::GetLastError()));
  }
  return file;
}

const File& File::Stdout() {
  static const File* const out =  // never closed
      new File("stdout", reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE)));
  return *out;
}

const File& File::Stderr() {
  static const File* const err =  // never closed
      new File("stderr", reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_ERROR_HANDLE)));
  return *err;
}

Status File::Write(std::string_view bytes) const {
  if (!is_open()) return OsError("write", name_, "file is not open");
  DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  DWORD written = 0;
  if (!::WriteFile(AsHandle(handle_), bytes.data(), size, &written, /*lpOverlapped=*/nullptr)) {
    return OsError("write", name_, win32::ErrorText(::GetLastError()));
  }
  if (written != bytes.size()) return OsError("write", name_, "short write");
  return Status::Ok();
}

void File::Close() noexcept {
  if (is_open()) ::CloseHandle(AsHandle(std::exchange(handle_, kClosed)));
}

}  // namespace tallyvane
