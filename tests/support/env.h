// What a test finds around it: this process's environment variables, as the
// children it starts inherit them, and the paths of the build tree as this
// platform names them.
//
//   ScopedEnv path("PATH", NativePath(FAKE_POWERSHELL_DIR));   // restored at the end of the scope
//   ScopedEnv unset("PATHEXT", std::nullopt);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tallyvane::testing {

// The variable's value; nullopt when it is not set.
std::optional<std::string> GetEnv(const std::string& name);
// Sets the variable, or removes it for std::nullopt, for this process and the
// children it starts from now on.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// A path of the build tree (as CMake wrote it) in the form this platform's
// file functions take: unchanged on POSIX; on Windows built on Linux and run
// under Wine, "/x/y" becomes "Z:\x\y".
std::string NativePath(std::string_view build_path);

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(GetEnv(name_)) {
    SetEnv(name_, value);
  }
  ~ScopedEnv() { SetEnv(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace tallyvane::testing
