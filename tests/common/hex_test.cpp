/*
 * Checks the hex digit helpers: reading one digit or a pair, and writing a value as a fixed number
 * of lower-case digits.
 */
#include "common/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane {
namespace {

// The neighbours of each digit range ('/', ':', '@', 'G', '`', 'g') must give -1, as must NUL and
// a high byte.
TEST(Hex, ReadsDigitsOfBothCasesAndNothingBesideTheirRanges) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
               {'F', 15}, {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},
               {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}};
  for (const auto& c : cases) EXPECT_EQ(HexValue(c.c), c.value) << int(c.c);

  // The first digit is the high nibble; either bad digit makes the pair -1.
  EXPECT_EQ(HexByte('4', 'e'), 0x4e);
  EXPECT_EQ(HexByte('F', 'f'), 0xff);
  EXPECT_EQ(HexByte('0', 'g'), -1);
  EXPECT_EQ(HexByte('x', '0'), -1);
}

TEST(Hex, WritesTheLowestDigitsMostSignificantFirst) {
  EXPECT_EQ(HexDigits(0x2a, 4), "002a");
  EXPECT_EQ(HexDigits(0x123456789abc, 12), "123456789abc");
  // With two digits, 0x1ff loses its top digit and gives "ff".
  EXPECT_EQ(HexDigits(0x1ff, 2), "ff");
  std::string out = "\\u";
  // AppendHex adds after what is already there.
  AppendHex(out, 0xD83D, 4);
  EXPECT_EQ(out, "\\ud83d");
}

}  // namespace
}  // namespace tallyvane
