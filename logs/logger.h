// The levelled logger of the HTTP layer: one JSON object per line,
//
//   {"time":"2021-06-01T09:15:42.1234567+09:00","level":"ERROR","prefix":"web",
//    "file":"handlers.cpp","line":"42","message":"seal: ..."}
//
// (on one line), written to its output with one write under the logger's
// lock. The threshold is error: reports at error level and reports without
// level (Print, label "-") are written; debug, info and warn reports are
// dropped. `file` and `line` name the statement that made the report.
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

// The prefix word of the HTTP layer, in its error log and diagnostics.
inline constexpr std::string_view kWebPrefix = "web";

enum class Level { kNone, kDebug, kInfo, kWarn, kError };

// The label of `level` in the `level` member: "-", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view LevelLabel(Level level);

class Logger {
 public:
  // Writes nothing below this level; reports without level always pass.
  static constexpr Level kThreshold = Level::kError;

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
  void Warn(std::string_view message, std::source_location where = std::source_location::current());
  void Info(std::string_view message, std::source_location where = std::source_location::current());
  void Debug(std::string_view message,
             std::source_location where = std::source_location::current());

 private:
  void Log(Level level, std::string_view message, const std::source_location& where);

  const std::string prefix_;
  std::mutex mu_;
  Output* out_;  // guarded by mu_
  BufferPool pool_;
};

}  // namespace tallyvane::logs
