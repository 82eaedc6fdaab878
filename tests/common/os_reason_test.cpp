#include "common/os_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/hex.h"

namespace tallyvane {
namespace {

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

TEST(OsReason, ErrnoValuesGiveTheSystemsTextInThatForm) {
  EXPECT_EQ(ErrnoReason(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoReason(EACCES), "permission denied");
}

TEST(Hex, ReadsDigitsOfBothCasesAndNothingBesideTheirRanges) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
               {'F', 15}, {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},
               {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}};
  for (const auto& c : cases) EXPECT_EQ(HexValue(c.c), c.value) << int(c.c);

  EXPECT_EQ(HexByte('4', 'e'), 0x4e);
  EXPECT_EQ(HexByte('F', 'f'), 0xff);
  EXPECT_EQ(HexByte('0', 'g'), -1);
  EXPECT_EQ(HexByte('x', '0'), -1);
}

}  // namespace
}  // namespace tallyvane
