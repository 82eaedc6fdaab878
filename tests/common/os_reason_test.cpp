/*
 * Checks that system error text is reshaped into a short lower-case reason.
 */
#include "common/os_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tallyvane {
namespace {

// Trailing full stops, blanks and CR LF are stripped, and a text of only those becomes empty.
TEST(OsReason, LowerCasesTheFirstLetterAndDropsTheClosingPunctuation) {
  const struct {
    const char* system_text;
    const char* reason;
  } cases[] = {
      {"Permission denied", "permission denied"},
      {"Access is denied.\r\n", "access is denied"},  // Win32 message text
      {"An existing connection was forcibly closed by the remote host. ",
       "an existing connection was forcibly closed by the remote host"},
      {"EOF reached", "EOF reached"},  // an acronym keeps its case
      {"A", "a"},
      {"is a directory", "is a directory"},
      {"...\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OsReason(c.system_text), c.reason) << c.system_text;
}

// ErrnoReason gives the system's text for an errno value in the same form.
TEST(OsReason, ErrnoValuesGiveTheSystemsTextInThatForm) {
  EXPECT_EQ(ErrnoReason(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoReason(EACCES), "permission denied");
}

}  // namespace
}  // namespace tallyvane
