#include "logs/logger.h"

#include <chrono>

#include "logs/timestamp.h"
#include "text/quote.h"

namespace tallyvane::logs {
namespace {

bool Passes(Level level) { return level == Level::kNone || level >= Logger::kThreshold; }

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view LevelLabel(Level level) {
  switch (level) {
    case Level::kNone:
      return "-";
    case Level::kDebug:
      return "DEBUG";
    case Level::kInfo:
      return "INFO";
    case Level::kWarn:
      return "WARN";
    case Level::kError:
      return "ERROR";
  }
  return "-";
}

void Logger::SetOutput(Output& out) {
  std::lock_guard lock(mu_);
  out_ = &out;
}

void Logger::Error(std::string_view message, std::source_location where) {
  Log(Level::kError, message, where);
}
void Logger::Error(const tallyvane::Error& error, std::source_location where) {
  Log(Level::kError, error.message(), where);
}
void Logger::Print(std::string_view message, std::source_location where) {
  Log(Level::kNone, message, where);
}
void Logger::Warn(std::string_view message, std::source_location where) {
  Log(Level::kWarn, message, where);
}
void Logger::Info(std::string_view message, std::source_location where) {
  Log(Level::kInfo, message, where);
}
void Logger::Debug(std::string_view message, std::source_location where) {
  Log(Level::kDebug, message, where);
}

void Logger::Log(Level level, std::string_view message, const std::source_location& where) {
  if (!Passes(level)) return;
  BufferPool::Lease lease = pool_.Take();
  std::string& line = *lease;
  // None of the first five values holds a character that needs escaping.
  line.append(R"({"time":")");
  AppendTimestamp(line, std::chrono::system_clock::now());
  line.append(R"(","level":")").append(LevelLabel(level));
  line.append(R"(","prefix":")").append(prefix_);
  line.append(R"(","file":")").append(BaseName(where.file_name()));
  line.append(R"(","line":")").append(std::to_string(where.line()));
  line.append(R"(","message":)");
  text::AppendQuoted(line, message);
  line.append("}\n");

  std::lock_guard lock(mu_);
  (void)out_->Write(line);  // a line that cannot be written is lost, nothing more
}

}  // namespace tallyvane::logs
