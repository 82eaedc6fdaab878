// The service wrapper: runs a Lifecycle either as a Windows service under the
// Service Control Manager or as a console program, deciding which by itself.
//
//   class Program : public service::Lifecycle { ... };
//   int main() {
//     Program program;
//     Status s = service::Run(program);  // returns once the program stopped
//   }
//
// Run detects the mode, and as a service first changes the working directory
// to the executable's directory. It calls Init once, then Start once, and once
// a stop is requested, Stop once:
//  - service mode: STOP or SHUTDOWN from the Service Control Manager;
//  - console mode: Ctrl+C or Ctrl+Break on Windows, SIGINT elsewhere. Other
//    console events and signals keep the system's default handling, which
//    ends the process without Stop.
// On Linux the program always runs in console mode.
#pragma once

#include "common/error.h"

namespace tallyvane::service {

// What Init learns about the process it runs in.
struct Environment {
  bool is_service = false;  // started by the Service Control Manager
};

// A program the wrapper runs. Start must not block: it begins serving in a
// task of its own and returns.
class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  virtual Status Init(const Environment& env) = 0;
  virtual Status Start() = 0;
  virtual Status Stop() = 0;
};

// Runs `program` to the end of its life. Returns the first error that ended
// it: from mode detection, the working-directory change, Init, Start or Stop,
// or the connection to the Service Control Manager.
Status Run(Lifecycle& program);

}  // namespace tallyvane::service
