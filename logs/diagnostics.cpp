/*
 * Builds "<prefix>: <text>" in one string, adding a line feed when needed, and writes it with a
 * single call.
 */
#include "logs/diagnostics.h"

namespace tallyvane::logs {

void Diagnostics::Print(std::string_view text) {
  std::string line;
  line.reserve(prefix_.size() + text.size() + 3);
  line.append(prefix_).append(": ").append(text);
  if (line.back() != '\n') line.push_back('\n');
  (void)out_.load()->Write(line);
}

}  // namespace tallyvane::logs
