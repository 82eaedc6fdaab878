/*
 * Checks that DecodeShiftJis turns Shift_JIS bytes into UTF-8, with one table row per rule: single
 * bytes, two-byte pairs, lead bytes from the extension ranges, and each way invalid input turns
 * into the replacement character. Each row's name states the rule it checks and labels it when it
 * fails.
 */
#include "hostinfo/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::hostinfo {
namespace {

// The UTF-8 bytes of U+FFFD, the replacement character that every invalid sequence below produces.
constexpr char kFffd[] = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(DecodeShiftJis, DecodesSingleBytesAndPairs) {
  const std::string r = kFffd;
  // Per the rows, an unmapped pair gives one replacement for both bytes, even when its second byte
  // is ASCII or 0xFD. A second byte below 0x40, or 0x7F, gives one replacement for the lead alone
  // and is then decoded on its own. A lead byte at the end of the input gives one replacement.
  const Case cases[] = {
      {"ascii keeps backslash and tilde", "a\\~\x7F", "a\\~\x7F"},
      {"nul", std::string("\0", 1), std::string("\0", 1)},
      {"0x80 is U+0080", "\x80", "\xC2\x80"},
      {"half-width katakana", "\xA1\xB1\xDF", "\xEF\xBD\xA1\xEF\xBD\xB1\xEF\xBE\x9F"},
      {"hiragana a", "\x82\xA0", "\xE3\x81\x82"},
      {"kanji", "\x88\x9F", "\xE4\xBA\x9C"},
      {"trail 0x80", "\x81\x80", "\xC3\xB7"},
      {"katakana name", "\x83\x43\x81\x5B\x83\x54\x83\x6C\x83\x62\x83\x67",
       "\xE3\x82\xA4\xE3\x83\xBC\xE3\x82\xB5\xE3\x83\x8D\xE3\x83\x83\xE3\x83\x88"},
      {"NEC-selected lead 0xED", "\xED\x40", "\xE7\xBA\x8A"},
      {"NEC-selected lead 0xEE", "\xEE\xFC", "\xEF\xBC\x82"},
      {"unmapped 0xEE pair is one replacement",
       "\xEE\xED"
       "A",
       r + "A"},
      {"IBM lead 0xFA", "\xFA\x40", "\xE2\x85\xB0"},
      {"last pointer", "\xFC\x4B", "\xE9\xBB\x91"},
      {"beyond the last pointer, ascii trail taken", "\xFC\x4C", r},
      {"unmapped pair with ascii trail is one replacement",
       "\x82\x40"
       "A",
       r + "A"},
      {"user-defined lead 0xF0", "\xF0\x40", r},
      {"user-defined lead 0xF9", "\xF9\xFC", r},
      {"user-defined lead 0xF5 with ascii trail", "\xF5\x7E", r},
      {"trail below 0x40 decoded afresh", "\x82\x20", r + " "},
      {"trail 0x7F decoded afresh", "\x82\x7F", r + "\x7F"},
      {"trail 0xFD taken",
       "\x82\xFD"
       "A",
       r + "A"},
      {"lone lead at the end", "a\x82", "a" + r},
      {"lead before a katakana byte", "\x88\xB1", "\xE9\xAF\xB5"},
      {"0xA0",
       "\xA0"
       "A",
       r + "A"},
      {"0xFD 0xFE 0xFF", "\xFD\xFE\xFF", r + r + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeShiftJis(c.in), c.out) << c.name;
  }
}

}  // namespace
}  // namespace tallyvane::hostinfo
