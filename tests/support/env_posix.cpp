/*
 * Reads and changes environment variables through the C library's getenv, setenv and unsetenv, so
 * children started afterwards inherit them; build-tree paths are returned unchanged.
 */
#include <cstdlib>

#include "tests/support/env.h"

namespace tallyvane::testing {

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), /*overwrite=*/1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string NativePath(std::string_view build_path) { return std::string(build_path); }

}  // namespace tallyvane::testing
