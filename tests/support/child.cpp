/*
 * Runs a program to its end through the platform's RunToEnd and collects its captured output.
 */
#include "tests/support/child.h"

#include "tests/support/files.h"

namespace tallyvane::testing {

ChildResult RunChild(const std::string& program, const std::filesystem::path& capture_dir,
                     const ChildSetup& setup) {
  const std::filesystem::path out = capture_dir / "stdout";
  const std::filesystem::path err = capture_dir / "stderr";
  ChildResult result;
  result.exit_code = detail::RunToEnd(program, setup, out, err);
  // A program that never started has no output files worth reading.
  if (!result.exit_code) return result;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace tallyvane::testing
