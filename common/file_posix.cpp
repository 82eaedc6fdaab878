/*
 * Implements File on POSIX with open(2), one write(2) per call and close(2), turning errno
 * failures into the common reason text through ErrnoReason.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/file.h"
#include "common/os_reason.h"

namespace tallyvane {

Result<File> File::Open(std::string_view name, Mode mode) {
  std::string path(name);
  int flags = O_RDWR | O_CREAT | O_CLOEXEC;
  // O_APPEND makes the kernel place every write at the current end, so lines written from several
  // threads never overwrite one another; kRewrite truncates instead.
  flags |= mode == Mode::kAppend ? O_APPEND : O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OsError("open", name, ErrnoReason(errno));
  return File(std::move(path), fd);
}

const File& File::Stdout() {
  // Never deleted, so the standard descriptor is never closed, not even during static destruction.
  static const File* const out = new File("stdout", STDOUT_FILENO);  // never closed
  return *out;
}

const File& File::Stderr() {
  static const File* const err = new File("stderr", STDERR_FILENO);  // never closed
  return *err;
}

Status File::Write(std::string_view bytes) const {
  if (!is_open()) return OsError("write", name_, "file is not open");
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);  // interrupted before anything was written
  if (n < 0) return OsError("write", name_, ErrnoReason(errno));
  // A partial write is reported, not continued, so each call stays one system write.
  if (static_cast<std::size_t>(n) != bytes.size()) return OsError("write", name_, "short write");
  return Status::Ok();
}

void File::Close() noexcept {
  if (is_open()) ::close(static_cast<int>(std::exchange(handle_, kClosed)));
}

}  // namespace tallyvane
