/*
 * Checks RunLifecycleTask, which drives a Lifecycle through the service states. Controls are
 * queued in a ControlQueue, the task reports each ServiceStatus through a StatusReporter, and a
 * Start or Stop failure lands in an ErrorSlot. Recorder puts the lifecycle calls and the formatted
 * reports into one vector, so each expectation is a single ordered list. Most tests queue every
 * control before the task runs; the concurrent test pushes them from the test thread while the
 * task waits.
 */
#include "service/lifecycle_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tallyvane::service {
namespace {

using ::testing::ElementsAreArray;

// Records the program's calls and the reports in one sequence, so a test
// sees the order in which they interleave.
class Recorder : public Lifecycle {
 public:
  // When set, Start or Stop returns this error instead of Ok, which drives the failure paths.
  std::optional<Error> start_error;
  std::optional<Error> stop_error;
  std::vector<std::string> events;

  Status Init(const Environment&) override {
    events.push_back("Init");
    return Status::Ok();
  }
  Status Start() override {
    events.push_back("Start");
    return start_error ? Status(*start_error) : Status::Ok();
  }
  Status Stop() override {
    events.push_back("Stop");
    return stop_error ? Status(*stop_error) : Status::Ok();
  }

  // The returned reporter captures this, so it must not outlive the Recorder. Each report becomes
  // a line such as RUNNING accepts=5 exit=0/0.
  StatusReporter Reporter() {
    return [this](const ServiceStatus& s) {
      events.push_back(Name(s.state) + " accepts=" + std::to_string(s.controls_accepted) +
                       " exit=" + std::to_string(s.win32_exit_code) + "/" +
                       std::to_string(s.service_exit_code));
    };
  }

 private:
  static std::string Name(State state) {
    switch (state) {
      case State::kStopped:
        return "STOPPED";
      case State::kStartPending:
        return "START_PENDING";
      case State::kStopPending:
        return "STOP_PENDING";
      case State::kRunning:
        return "RUNNING";
    }
    // Reached only for a value outside the four listed states.
    return "?";
  }
};

// Expected report lines: only the running report lists accepted controls, and the exit codes stay
// 0/0 unless a lifecycle call fails.
const std::string kStartPending = "START_PENDING accepts=0 exit=0/0";
const std::string kRunning = "RUNNING accepts=5 exit=0/0";
const std::string kStopPending = "STOP_PENDING accepts=0 exit=0/0";
const std::string kStopped = "STOPPED accepts=0 exit=0/0";

// The task is expected to ignore these controls, along with the unlisted value 0x80 used in the
// cases below.
constexpr std::uint32_t kControlPause = 2, kControlContinue = 3, kControlParamChange = 6,
                        kControlPreshutdown = 15;

struct Case {
  const char* name;
  std::vector<std::uint32_t> controls;
  std::vector<std::string> events;
};

TEST(LifecycleTask, ReportsStatesForControls) {
  const Case cases[] = {
      {"stop", {kControlStop}, {kStartPending, "Start", kRunning, kStopPending, "Stop", kStopped}},
      {"shutdown is handled like stop",
       {kControlShutdown},
       {kStartPending, "Start", kRunning, kStopPending, "Stop", kStopped}},
      {"interrogate sends the running status again",
       {kControlInterrogate, kControlInterrogate, kControlStop},
       {kStartPending, "Start", kRunning, kRunning, kRunning, kStopPending, "Stop", kStopped}},
      {"other controls are ignored",
       {kControlPause, kControlContinue, kControlParamChange, kControlPreshutdown, 0x80,
        kControlStop},
       {kStartPending, "Start", kRunning, kStopPending, "Stop", kStopped}},
      {"stop is acted on once",
       {kControlStop, kControlShutdown, kControlStop},
       {kStartPending, "Start", kRunning, kStopPending, "Stop", kStopped}},
  };
  // Each case starts from a fresh Recorder, queue and slot. Every case ends with a stop or
  // shutdown control, so the task has a control that ends it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder program;
    ControlQueue controls;
    ErrorSlot errors;
    for (std::uint32_t control : c.controls) controls.Push(control);
    RunLifecycleTask(program, controls, errors, program.Reporter());
    EXPECT_THAT(program.events, ElementsAreArray(c.events));
    // A successful stop leaves nothing in the error slot.
    EXPECT_FALSE(errors.Take().has_value());
  }
}

TEST(LifecycleTask, StartFailureStopsWithServiceSpecificCode1) {
  Recorder program;
  // When Start fails, no RUNNING report and no Stop call follow. STOPPED carries exit=1066/1,
  // where the second number is the code 1 that the test name gives start failures.
  program.start_error = Error("listen tcp :18080: address already in use");
  ControlQueue controls;
  ErrorSlot errors;
  RunLifecycleTask(program, controls, errors, program.Reporter());

  EXPECT_THAT(program.events, ElementsAreArray({kStartPending, std::string("Start"),
                                                std::string("STOPPED accepts=0 exit=1066/1")}));
  std::optional<Error> error = errors.Take();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "listen tcp :18080: address already in use");
}

TEST(LifecycleTask, StopFailureStopsWithServiceSpecificCode2) {
  Recorder program;
  program.stop_error = Error("stop failed");
  ControlQueue controls;
  ErrorSlot errors;
  // Shutdown takes the same path as stop, so the Stop failure is reached. Its report carries 2
  // where a start failure carries 1.
  controls.Push(kControlShutdown);
  RunLifecycleTask(program, controls, errors, program.Reporter());

  EXPECT_THAT(program.events, ElementsAreArray({kStartPending, std::string("Start"), kRunning,
                                                kStopPending, std::string("Stop"),
                                                std::string("STOPPED accepts=0 exit=1066/2")}));
  std::optional<Error> error = errors.Take();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "stop failed");
}

// The error must be in the slot by the time STOPPED goes out: the entry
// point may read it as soon as the dispatcher returns.
TEST(LifecycleTask, ErrorIsStoredBeforeStoppedIsReported) {
  Recorder program;
  program.start_error = Error("boom");
  ControlQueue controls;
  ErrorSlot errors;
  bool error_seen_with_stopped = false;
  // Checks the slot from inside the reporter, at the moment STOPPED is reported rather than after
  // the task returns.
  RunLifecycleTask(program, controls, errors, [&](const ServiceStatus& s) {
    if (s.state == State::kStopped) error_seen_with_stopped = errors.Take().has_value();
  });
  EXPECT_TRUE(error_seen_with_stopped);
}

// Controls arrive from the dispatcher's thread while the task waits.
TEST(LifecycleTaskConcurrent, TakesControlsFromAnotherThread) {
  Recorder program;
  ControlQueue controls;
  ErrorSlot errors;
  // The task runs on its own thread and takes the controls as the test thread pushes them. join
  // returns only once the stop control has been handled.
  std::thread task([&] { RunLifecycleTask(program, controls, errors, program.Reporter()); });
  controls.Push(kControlInterrogate);
  controls.Push(kControlStop);
  task.join();
  EXPECT_THAT(program.events,
              ElementsAreArray({kStartPending, std::string("Start"), kRunning, kRunning,
                                kStopPending, std::string("Stop"), kStopped}));
}

}  // namespace
}  // namespace tallyvane::service
