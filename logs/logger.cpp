/*
 * Each report is formatted as one JSON line in a buffer leased from the pool and then written
 * under the lock. Only the write is serialized, and the output pointer that SetOutput swaps is
 * never read without the lock.
 */
#include "logs/logger.h"

#include <chrono>

#include "logs/timestamp.h"
#include "text/quote.h"

namespace tallyvane::logs {
namespace {

std::string_view BaseName(std::string_view path) {
  // Both separators are searched, so paths from either platform reduce to the file name:
  // `src\web\handlers.cpp` gives `handlers.cpp`.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Logger::SetOutput(Output& out) {
  std::lock_guard lock(mu_);
  out_ = &out;
}

void Logger::Error(std::string_view message, std::source_location where) {
  Log("ERROR", message, where);
}
void Logger::Error(const tallyvane::Error& error, std::source_location where) {
  Log("ERROR", error.message(), where);
}
void Logger::Print(std::string_view message, std::source_location where) {
  Log("-", message, where);
}

void Logger::Log(std::string_view label, std::string_view message,
                 const std::source_location& where) {
  BufferPool::Lease lease = pool_.Take();
  std::string& line = *lease;
  // None of the first five values holds a character that needs escaping.
  line.append(R"({"time":")");
  AppendTimestamp(line, std::chrono::system_clock::now());
  line.append(R"(","level":")").append(label);
  line.append(R"(","prefix":")").append(prefix_);
  line.append(R"(","file":")").append(BaseName(where.file_name()));
  line.append(R"(","line":")").append(std::to_string(where.line()));
  line.append(R"(","message":)");
  text::AppendQuoted(line, message);
  line.append("}\n");

  // The lock is taken only after formatting, so several threads can build their lines at the same
  // time.
  std::lock_guard lock(mu_);
  (void)out_->Write(line);  // a line that cannot be written is lost, nothing more
}

}  // namespace tallyvane::logs
