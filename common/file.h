// A move-only owner of an open operating-system file, for the few files the
// programs write: the two log files, which take lines appended from many
// threads, and the report file, which is rewritten whole.
//
//   Result<File> log = File::Open("errlog.log", File::Mode::kAppend);
//   if (!log) return log.error();            // "open errlog.log: ..."
//   Status s = log->Write(line);              // one write request
//
// Error texts name the operation and the file, then the system's reason with
// its first letter in lower case and without a closing full stop, e.g.
// "open errlog.log: is a directory" or "write collection.txt: short write".
// A name that is a directory fails with "is a directory" on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace tallyvane {

class File {
 public:
  enum class Mode {
    // Read-write, created if missing (mode 0666, ordinary attributes), never
    // truncated; every write lands at the current end of the file. Other
    // openers may read and write the file meanwhile. The handle is not
    // inherited by child processes.
    kAppend,
    // Read-write, created if missing (mode 0666), emptied if present; an
    // existing file keeps its attributes, so a read-only one fails to open
    // and stays as it was. Not inherited either.
    kRewrite,
  };

  // Opens `name` (UTF-8, relative to the working directory unless absolute).
  static Result<File> Open(std::string_view name, Mode mode);

  // The process's standard output and standard error, named "stdout" and
  // "stderr"; never closed. Writes fail (and their bytes are lost) when the
  // stream is not connected, as under the service manager.
  static const File& Stdout();
  static const File& Stderr();

  // A File that holds no open file; Write on it fails.
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Hands `bytes` to the operating system with one write request. Safe to
  // call from several threads at once: each call is one system write.
  Status Write(std::string_view bytes) const;

  bool is_open() const noexcept { return handle_ != kClosed; }
  const std::string& name() const noexcept { return name_; }

 private:
  // A file descriptor on POSIX systems, a HANDLE on Windows.
  using NativeHandle = std::intptr_t;
  static constexpr NativeHandle kClosed = -1;

  File(std::string name, NativeHandle handle) : name_(std::move(name)), handle_(handle) {}
  void Close() noexcept;

  // "<op> <name>: <reason>", the system's reason text brought into the
  // common form (first letter lower-cased, no closing full stop or blanks).
  static Error OsError(std::string_view op, std::string_view name, std::string_view reason);

  std::string name_;
  NativeHandle handle_ = kClosed;
};

}  // namespace tallyvane
