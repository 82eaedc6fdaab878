/*
 * MemoryOutput guards its text, write count and failure message with one mutex, so tests may read
 * them while other threads write.
 */
#include "logs/output.h"

namespace tallyvane::logs {

Output::~Output() = default;

Status MemoryOutput::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  // A failed write neither appends nor counts.
  if (!failure_.empty()) return Error(failure_);
  contents_.append(bytes);
  ++writes_;
  return Status::Ok();
}

std::string MemoryOutput::contents() const {
  std::lock_guard lock(mu_);
  return contents_;
}

std::size_t MemoryOutput::write_count() const {
  std::lock_guard lock(mu_);
  return writes_;
}

void MemoryOutput::FailWrites(std::string message) {
  std::lock_guard lock(mu_);
  failure_ = std::move(message);
}

}  // namespace tallyvane::logs
