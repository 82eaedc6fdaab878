/*
 * Checks Base64 encoding and strict decoding with the standard alphabet and padding.
 */
#include "encryption/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::encryption {
namespace {

TEST(Base64Test, EncodesAndDecodesStandardVectors) {
  // The test vectors of RFC 4648, section 10, plus bytes that use + and /.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  // Each pair is checked both ways: encoding the bytes and decoding the text back.
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64Encode(bytes), text);
    Result<std::string> decoded = Base64Decode(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0, 37, 74 and so on up to 222 cover all three remainders modulo three, so every
  // padding case is tested.
  for (std::size_t len = 0; len <= all.size(); len += 37) {
    Result<std::string> back = Base64Decode(Base64Encode(all.substr(0, len)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all.substr(0, len));
  }
}

// The reported offset is where decoding stopped. A length that is not a multiple of four is
// reported at the start of the last incomplete group, before any bad character: "Zm 9v" gives 4,
// not 2. Unused bits set are reported at the character holding them.
TEST(Base64Test, DecodeRejectsWhatEncodeNeverWrites) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9", "invalid Base64 at offset 0"},     // not a multiple of four
      {"Zm9vY", "invalid Base64 at offset 4"},   // ditto
      {"Zm9v\n", "invalid Base64 at offset 4"},  // line break
      {"Zm 9v", "invalid Base64 at offset 4"},   // length 5
      {"Zm-v", "invalid Base64 at offset 2"},    // URL-safe alphabet
      {"Zm_v", "invalid Base64 at offset 2"},
      {"Zm 9", "invalid Base64 at offset 2"},      // blank
      {"Zg=a", "invalid Base64 at offset 2"},      // padding inside
      {"Zg==Zm9v", "invalid Base64 at offset 2"},  // padding before the end
      {"Z===", "invalid Base64 at offset 1"},      // three padding characters
      {"====", "invalid Base64 at offset 0"},
      {"Zh==", "invalid Base64 at offset 1"},  // unused bits set
      {"Zm9=", "invalid Base64 at offset 2"},
      {"Zm8", "invalid Base64 at offset 0"},         // padding left out
      {"\xc3\xa9Zm", "invalid Base64 at offset 0"},  // non-ASCII
  };
  // Every case must fail with exactly its message.
  for (const auto& [text, message] : cases) {
    Result<std::string> decoded = Base64Decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().message(), message) << text;
  }
}

}  // namespace
}  // namespace tallyvane::encryption
