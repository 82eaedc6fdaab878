// The lifecycle task of service mode: the part of the conversation with the
// Service Control Manager that decides which status to report when. It
// touches no operating-system interface, so it runs and is tested anywhere;
// service_windows.cpp feeds it controls and sends its reports.
//
//   ControlQueue controls;   // the control handler calls controls.Push(code)
//   ErrorSlot errors;
//   RunLifecycleTask(program, controls, errors,
//                    [&](const ServiceStatus& s) { /* SetServiceStatus */ });
//   if (auto e = errors.Take()) ...  // Start or Stop failed
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "common/error.h"
#include "service/service.h"

namespace tallyvane::service {

// The Service Control Manager's codes (winsvc.h, winerror.h), spelled out so
// that this file needs no Windows header.
enum class State : std::uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
};
inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kControlShutdown = 5;
inline constexpr std::uint32_t kAcceptStop = 1;
inline constexpr std::uint32_t kAcceptShutdown = 4;
inline constexpr std::uint32_t kErrorServiceSpecificError = 1066;
// Service-specific exit codes reported with kErrorServiceSpecificError.
inline constexpr std::uint32_t kExitStartFailed = 1;
inline constexpr std::uint32_t kExitStopFailed = 2;

// The changing part of one status report; the service type (own process)
// and checkpoint and wait hint (always 0) are the sender's business.
struct ServiceStatus {
  State state = State::kStopped;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_exit_code = 0;

  friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;
};

// Controls handed from the control handler to the lifecycle task, in the
// order they arrived. Push never blocks.
class ControlQueue {
 public:
  void Push(std::uint32_t control);
  std::uint32_t Pop();  // waits for the next control

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::uint32_t> controls_;
};

// The failure of Start or Stop, written by the lifecycle task and read by the
// entry point's thread once the conversation has ended.
class ErrorSlot {
 public:
  void Set(Error error);
  std::optional<Error> Take();

 private:
  std::mutex mu_;
  std::optional<Error> error_;
};

using StatusReporter = std::function<void(const ServiceStatus&)>;

// Calls program.Start(), reports each state through `report` and serves
// controls from `controls` until STOP or SHUTDOWN, then calls program.Stop()
// and reports STOPPED. Returns after STOPPED has been reported; an error of
// Start or Stop is in `errors` by then.
void RunLifecycleTask(Lifecycle& program, ControlQueue& controls, ErrorSlot& errors,
                      const StatusReporter& report);

}  // namespace tallyvane::service
