// Points PATH at the fake powershell for one test and starts it with none of
// its FAKE_PS_ settings; every change is undone at the end of the scope.
//
//   FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
//   fake.Set("FAKE_PS_UUID_FILE", fixture);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/env.h"

namespace tallyvane::testing {

class FakePowerShellEnv {
 public:
  explicit FakePowerShellEnv(std::string_view fake_dir) {
    for (const char* name :
         {"FAKE_PS_UUID_FILE", "FAKE_PS_UUID_EXIT", "FAKE_PS_ADAPTERS_FILE",
          "FAKE_PS_ADAPTERS_EXIT", "FAKE_PS_ADAPTERS2_FILE", "FAKE_PS_ADAPTERS2_EXIT",
          "FAKE_PS_LOG", "FAKE_PS_STDERR_BYTES", "FAKE_PS_MODE", "FAKE_PS_SIGNAL", "PATHEXT"}) {
      Set(name, std::nullopt);
    }
    Set("PATH", NativePath(fake_dir));
  }

  void Set(const std::string& name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  ~FakePowerShellEnv() {
    while (!env_.empty()) env_.pop_back();  // restore in reverse order
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace tallyvane::testing
