// The HTTP layer's own diagnostics (a failed accept, a fault outside the
// request chain): plain lines "<prefix>: <text>" without time stamp, to
// standard output in the program, never to the log files.
//
//   logs::Diagnostics diag("web", stdout_output);
//   diag.Print("accept: too many open files");   // "web: accept: too many open files\n"
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "logs/output.h"

namespace tallyvane::logs {

class Diagnostics {
 public:
  Diagnostics(std::string prefix, Output& out) : prefix_(std::move(prefix)), out_(&out) {}
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Replaces the output; meant for set-up, before lines are written.
  void SetOutput(Output& out) { out_.store(&out); }

  // Writes one line; adds the line feed when `text` does not end with one.
  // The result of the write is ignored: a lost diagnostic is not an error.
  void Print(std::string_view text);

 private:
  const std::string prefix_;
  std::atomic<Output*> out_;
};

}  // namespace tallyvane::logs
