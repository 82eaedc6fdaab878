/*
 * Checks the text helpers. Quote wraps a string in double quotes and escapes control characters,
 * non-printable code points and bytes that are not valid UTF-8. IsPrintable sorts code points into
 * printable or not at the edges of its table. AppendUtf8 encodes code points, and IsValidUtf8
 * judges byte strings.
 */
#include "text/quote.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace tallyvane::text {
namespace {

TEST(Quote, EscapesControlsInvalidBytesAndNonPrintables) {
  const struct {
    const char* name;
    std::string in;
    const char* out;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "urn:uuix: ~", R"("urn:uuix: ~")"},
      {"quote and backslash", "\"\\", R"("\"\\")"},
      {"short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", std::string("\0\x1b", 2), R"("\x00\x1b")"},
      {"delete", "\x7f", R"("\u007f")"},
      {"no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"soft hyphen", "\xC2\xAD", R"("\u00ad")"},
      {"C1 control", "\xC2\x85", R"("\u0085")"},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"unassigned", "\xCD\xB8", R"("\u0378")"},
      {"printable non-ASCII", "\xC3\xA9\xE3\x81\x82\xEF\xBF\xBD",
       "\"\xC3\xA9\xE3\x81\x82\xEF\xBF\xBD\""},
      {"printable above U+FFFF", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"format char above U+FFFF", "\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"private use above U+FFFF", "\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"stray byte", "a\xFFz", R"("a\xffz")"},
      {"truncated sequence", "\xE3\x81", R"("\xe3\x81")"},
      {"overlong", "\xC0\xAF", R"("\xc0\xaf")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.out) << c.name;
  }
}

TEST(IsPrintable, FollowsTheTableEdges) {
  for (char32_t cp : {0x20, 0x21, 0x7E, 0xA1, 0x3042, 0xFFFD, 0x1F600, 0x20000}) {
    EXPECT_TRUE(IsPrintable(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // The false side covers C0 controls, DEL, no-break space, soft hyphen, a surrogate, the start of
  // private use, U+FFFF, the last code point and the first value past the range.
  for (char32_t cp : {0x0, 0x1F, 0x7F, 0xA0, 0xAD, 0xD800, 0xE000, 0xFFFF, 0x10FFFF, 0x110000}) {
    EXPECT_FALSE(IsPrintable(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(AppendUtf8, ReplacesValuesThatAreNoCharacters) {
  std::string out;
  // 0xD800 is a surrogate and 0x110000 is past the last code point, so each comes out as the same
  // three-byte sequence, and the whole output still passes IsValidUtf8.
  for (char32_t cp : {0x41, 0xE9, 0x3042, 0x1F600, 0xD800, 0x110000}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8(out));
  // A multibyte sequence cut short is rejected.
  EXPECT_FALSE(IsValidUtf8("\xE3\x81"));
}

}  // namespace
}  // namespace tallyvane::text
