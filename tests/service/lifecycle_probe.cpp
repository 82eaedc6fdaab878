// Runs the service wrapper around a lifecycle that reports each of its calls
// on standard output, so tests can see which stop path ran.
#include <cstdio>
#include <string>

#include "service/service.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Probe : public tallyvane::service::Lifecycle {
 public:
  tallyvane::Status Init(const tallyvane::service::Environment& env) override {
    Say(env.is_service ? "Init service" : "Init console");
    return tallyvane::Status::Ok();
  }
  tallyvane::Status Start() override {
    Say("Start");
    return tallyvane::Status::Ok();
  }
  tallyvane::Status Stop() override {
    Say("Stop");
    return tallyvane::Status::Ok();
  }
};

}  // namespace

int main() {
  Probe probe;
  tallyvane::Status s = tallyvane::service::Run(probe);
  Say(s ? "Run returned" : "Run failed: " + s.error().message());
  return s ? 0 : 1;
}
