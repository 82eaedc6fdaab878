// Where log lines go. Each Write call carries one whole line and becomes one
// write request to the destination, so lines written from several threads at
// once never interleave inside the file; Write may be called concurrently.
//
//   Result<File> file = File::Open("accesslog.log", File::Mode::kAppend);
//   logs::FileOutput out(std::move(*file));
//   Status s = out.Write(line);
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/file.h"

namespace tallyvane::logs {

class Output {
 public:
  virtual ~Output();
  virtual Status Write(std::string_view bytes) = 0;
};

// Writes to an open file: either one it owns or one owned elsewhere that
// outlives this output.
class FileOutput : public Output {
 public:
  explicit FileOutput(File&& file) : owned_(std::move(file)), file_(&owned_) {}
  explicit FileOutput(const File& file) : file_(&file) {}
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  Status Write(std::string_view bytes) override { return file_->Write(bytes); }

 private:
  File owned_;
  const File* file_;
};

// Writes to the process's standard output, unbuffered, one write per line.
class StdoutOutput : public Output {
 public:
  Status Write(std::string_view bytes) override { return File::Stdout().Write(bytes); }
};

// Collects lines in memory, for tests and fuzzing.
class MemoryOutput : public Output {
 public:
  Status Write(std::string_view bytes) override;

  std::string contents() const;
  std::size_t write_count() const;
  // From now on every write fails with `message` (and keeps nothing);
  // an empty message makes writes succeed again.
  void FailWrites(std::string message);

 private:
  mutable std::mutex mu_;
  std::string contents_;
  std::size_t writes_ = 0;
  std::string failure_;
};

}  // namespace tallyvane::logs
