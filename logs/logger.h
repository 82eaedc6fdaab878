// The levelled logger of the HTTP layer: one JSON object per line,
//
//   {"time":"2021-06-01T09:15:42.1234567+09:00","level":"ERROR","prefix":"web",
//    "file":"handlers.cpp","line":"42","message":"seal: ..."}
//
// (on one line), written to its output with one write under the logger's
// lock. The threshold is error: reports at error level and reports without
// level (Print, label "-") are written. Reports below it would be dropped,
// so the logger offers no debug, info or warn level. `file` and `line` name
// the statement that made the report.
//
//   logs::Logger log("web", stdout_output);
//   log.SetOutput(errlog_output);          // before serving starts
//   log.Error(sealed.error());
//   log.Print("[PANIC RECOVER] ...");
#pragma once

#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

#include "common/error.h"
#include "logs/buffer_pool.h"
#include "logs/output.h"

namespace tallyvane::logs {

class Logger {
 public:
  Logger(std::string prefix, Output& out) : prefix_(std::move(prefix)), out_(&out) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Replaces the output; meant for set-up, before lines are written from
  // other threads (it is safe anyway: the output is read under the lock).
  void SetOutput(Output& out);
  const std::string& prefix() const { return prefix_; }

  void Error(std::string_view message,
             std::source_location where = std::source_location::current());
  void Error(const tallyvane::Error& error,
             std::source_location where = std::source_location::current());
  // A report without level, written whatever the threshold.
  void Print(std::string_view message,
             std::source_location where = std::source_location::current());

 private:
  // `label` is the `level` member: "ERROR", or "-" for a report without level.
  void Log(std::string_view label, std::string_view message, const std::source_location& where);

  const std::string prefix_;
  std::mutex mu_;
  Output* out_;  // guarded by mu_
  BufferPool pool_;
};

}  // namespace tallyvane::logs
