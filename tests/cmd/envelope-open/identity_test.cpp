/*
 * Checks ReadIdentity, which reads the JSON from an opened envelope into an Identity. uuid is
 * required and made canonical; mac_addresses may be missing, null or an array of strings, and each
 * entry is made canonical too. Errors name the member at fault and its index, without echoing the
 * value.
 */
#include "cmd/envelope-open/identity.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::envelope_open {
namespace {

constexpr char kUuid[] = "6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b";

TEST(Identity, ReadsTheSealedFormAndMakesValuesCanonical) {
  using Macs = std::optional<std::vector<std::string>>;
  struct Case {
    std::string json;
    Macs macs;
  };
  // Upper case, braces and a UUID without hyphens all come out as kUuid, and a hyphenated
  // upper-case MAC comes out lower case with colons. Extra members are ignored. A missing or null
  // list gives nullopt, while [] stays an empty vector.
  const Case cases[] = {
      {R"({"mac_addresses":["00:1a:2b:3c:4d:5e","f0:de:f1:12:34:56"],"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})",
       Macs({"00:1a:2b:3c:4d:5e", "f0:de:f1:12:34:56"})},
      {R"({"mac_addresses":null,"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})", std::nullopt},
      {R"( { "uuid" : "6B1F3C2A-9D4E-4F60-8A7B-1C2D3E4F5A6B", "extra": [1] } )", std::nullopt},
      {R"({"uuid":"{6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b}","mac_addresses":["00-1A-2B-3C-4D-5E"]})",
       Macs({"00:1a:2b:3c:4d:5e"})},
      {R"({"mac_addresses":[],"uuid":"6b1f3c2a9d4e4f608a7b1c2d3e4f5a6b"})",
       Macs(std::vector<std::string>{})},
  };
  for (const Case& c : cases) {
    const Result<Identity> identity = ReadIdentity(c.json);
    ASSERT_TRUE(identity) << c.json << ": " << identity.error().message();
    EXPECT_EQ(identity->uuid, kUuid);
    EXPECT_EQ(identity->mac_addresses, c.macs) << c.json;
  }
}

TEST(Identity, SaysWhatIsMissingWithoutRepeatingTheInput) {
  // The escape sequence cases show that the raw value never appears in a message. The UUID error
  // gives only the length, 4, of the decoded string.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not JSON: incomplete JSON"},
      {"{]", "not JSON: syntax error"},
      {R"({"uuid":"x")", "not JSON: incomplete JSON"},
      {"[]", "not a JSON object"},
      {R"({"mac_addresses":null})", "no member \"uuid\""},
      {R"({"uuid":7})", "\"uuid\" is not a string"},
      {R"({"uuid":"\u001b[2J"})", "\"uuid\" is not a UUID: invalid UUID length: 4"},
      {R"({"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6x"})",
       "\"uuid\" is not a UUID: invalid UUID format"},
      {R"({"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b","mac_addresses":"00:1a:2b:3c:4d:5e"})",
       "\"mac_addresses\" is neither an array nor null"},
      {R"({"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b","mac_addresses":["00:1a:2b:3c:4d:5e",1]})",
       "\"mac_addresses\"[1] is not a string"},
      {R"({"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b","mac_addresses":["\u001b[2J"]})",
       "\"mac_addresses\"[0] is not a MAC address"},
  };
  for (const auto& [json, message] : cases) {
    const Result<Identity> identity = ReadIdentity(json);
    ASSERT_FALSE(identity) << json;
    EXPECT_EQ(identity.error().message(), message) << json;
  }
}

}  // namespace
}  // namespace tallyvane::envelope_open
