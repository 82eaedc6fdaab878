/*
 * Checks that ParseUuid accepts four layouts: 36-character hyphenated, 38 with any enclosing pair,
 * 45 with a case-insensitive "urn:uuid:" prefix, and 32 bare hex digits. It also checks that
 * FormatUuid writes the canonical lower-case hyphenated form. Any other length fails with "invalid
 * UUID length: N". A 45-byte input with the wrong prefix fails with that prefix quoted and
 * escaped, and every other mismatch gives "invalid UUID format".
 */
#include "hostinfo/uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::hostinfo {
namespace {

// The single value every accepted input below must format to.
constexpr char kCanonical[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

TEST(ParseUuid, AcceptsEveryFormAndFormatsCanonically) {
  const char* inputs[] = {
      "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
      "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
      "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
      "x0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0-",  // the enclosing bytes are not examined
      "URN:UUID:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
      "urn:Uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
      "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
  };
  for (const char* in : inputs) {
    Result<Uuid> uuid = ParseUuid(in);
    ASSERT_TRUE(uuid.ok()) << in << ": " << uuid.error().message();
    EXPECT_EQ(FormatUuid(*uuid), kCanonical) << in;
  }
}

// "{...-}" is 39 bytes, so length fails before any digit is examined.
// "0F1E2D3C-4B5A69788796A5B4C3D2E1F" is 32 bytes but contains a hyphen, so the bare-hex layout
// rejects it as a format error. The prefix error escapes tab, quote, backslash and the 0xFF byte
// in the nine bytes it shows.
TEST(ParseUuid, RejectsWithTheFixedMessages) {
  const struct {
    std::string in;
    const char* message;
  } cases[] = {
      {"", "invalid UUID length: 0"},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F", "invalid UUID length: 35"},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n", "invalid UUID length: 37"},
      {"urn:uuix:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", R"(invalid urn prefix: "urn:uuix:")"},
      {"ur\t\"\\\xFFuid0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
       R"(invalid urn prefix: "ur\t\"\\\xffuid")"},
      {"0F1E2D3C+4B5A-6978-8796-A5B4C3D2E1F0", "invalid UUID format"},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG", "invalid UUID format"},
      {"0F1E2D3C-4B5A-6978-879-6A5B4C3D2E1F0", "invalid UUID format"},
      {"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0-}", "invalid UUID length: 39"},
      {"{0F1E2D3C-4B5A-6978-8796_A5B4C3D2E1F0}", "invalid UUID format"},
      {"0F1E2D3C4B5A69788796A5B4C3D2E1F ", "invalid UUID format"},
      {"0F1E2D3C-4B5A69788796A5B4C3D2E1F", "invalid UUID format"},
      {"urn:uuid:0F1E2D3C 4B5A-6978-8796-A5B4C3D2E1F0", "invalid UUID format"},
  };
  for (const auto& c : cases) {
    Result<Uuid> uuid = ParseUuid(c.in);
    ASSERT_FALSE(uuid.ok()) << c.in;
    EXPECT_EQ(uuid.error().message(), c.message) << c.in;
  }
}

TEST(FormatUuid, WritesLowerCaseGroups) {
  Uuid uuid;
  // Byte i is 0xF0 + i, so the sixteen bytes run f0 to ff and are cut into groups of 8, 4, 4, 4
  // and 12 hex digits.
  for (std::size_t i = 0; i < uuid.size(); ++i) uuid[i] = static_cast<std::uint8_t>(0xF0 + i);
  EXPECT_EQ(FormatUuid(uuid), "f0f1f2f3-f4f5-f6f7-f8f9-fafbfcfdfeff");
  // A value-initialised Uuid is all zero bytes.
  EXPECT_EQ(FormatUuid(Uuid{}), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace tallyvane::hostinfo
