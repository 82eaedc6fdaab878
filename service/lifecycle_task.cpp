#include "service/lifecycle_task.h"

#include <utility>

namespace tallyvane::service {

void ControlQueue::Push(std::uint32_t control) {
  {
    std::lock_guard lock(mu_);
    controls_.push_back(control);
  }
  ready_.notify_one();
}

std::uint32_t ControlQueue::Pop() {
  std::unique_lock lock(mu_);
  ready_.wait(lock, [this] { return !controls_.empty(); });
  std::uint32_t control = controls_.front();
  controls_.pop_front();
  return control;
}

void ErrorSlot::Set(Error error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::optional<Error> ErrorSlot::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(error_, std::nullopt);
}

namespace {

// The dispatcher may return, and the entry point read the slot, as soon as
// STOPPED is out, so the error is stored before that report.
void StopWithError(ErrorSlot& errors, Error error, std::uint32_t exit_code,
                   const StatusReporter& report) {
  errors.Set(std::move(error));
  report({State::kStopped, 0, kErrorServiceSpecificError, exit_code});
}

}  // namespace

void RunLifecycleTask(Lifecycle& program, ControlQueue& controls, ErrorSlot& errors,
                      const StatusReporter& report) {
  report({State::kStartPending});
  if (Status started = program.Start(); !started) {
    return StopWithError(errors, std::move(started).error(), kExitStartFailed, report);
  }
  const ServiceStatus running{State::kRunning, kAcceptStop | kAcceptShutdown};
  report(running);

  for (;;) {
    switch (controls.Pop()) {
      case kControlInterrogate:
        report(running);  // the last status sent, sent again
        break;
      case kControlStop:
      case kControlShutdown: {
        report({State::kStopPending});
        if (Status stopped = program.Stop(); !stopped) {
          return StopWithError(errors, std::move(stopped).error(), kExitStopFailed, report);
        }
        report({State::kStopped});
        return;
      }
      default:
        break;  // acknowledged by the handler, otherwise ignored
    }
  }
}

}  // namespace tallyvane::service
