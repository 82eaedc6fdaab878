#include "hostinfo/mac.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::hostinfo {
namespace {

TEST(ParseMac, AcceptsThreeNotationsAndThreeSizes) {
  const struct {
    const char* in;
    const char* canonical;
  } cases[] = {
      {"00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e"},
      {"00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5e"},
      {"001A.2B3C.4D5E", "00:1a:2b:3c:4d:5e"},
      {"00-1A-2B-3C-4D-5E-6F-70", "00:1a:2b:3c:4d:5e:6f:70"},
      {"001a.2b3c.4d5e.6f70", "00:1a:2b:3c:4d:5e:6f:70"},
      {"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01",
       "00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01"},
      {"0000.0000.fe80.0000.0000.0000.0200.5e10.0000.0001",
       "00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01"},
  };
  for (const auto& c : cases) {
    Result<std::vector<std::uint8_t>> mac = ParseMac(c.in);
    ASSERT_TRUE(mac.ok()) << c.in << ": " << mac.error().message();
    EXPECT_EQ(FormatMac(*mac), c.canonical) << c.in;
  }
}

TEST(ParseMac, RejectsMalformedAddresses) {
  const char* inputs[] = {
      "00-1A:2B-3C-4D-5E",     // mixed separators
      "00-1A-2B-3C-4D",        // five octets
      "00-1A-2B-3C-4D-5E-6F",  // seven octets
      "00-1A-2B-3C-4D-5E-",    // trailing separator
      "00-1A-2B-3C-4D-5G",     // not a hex digit
      "001A-2B3C-4D5E",        // dotted groups with the wrong separator
      "001A.2B3C.4D5E.",       // trailing dot
      "001A.2B3C:4D5E",        // mixed separators in the dotted form
      "00 1A 2B 3C 4D 5E",     // no separator recognised
      "0-1A-2B-3C-4D-5E-",     // one-digit group
      "00:1a:2b",              // shorter than 14 bytes
      "0:1:2:3:4:5:6",         // 13 bytes
  };
  for (const char* in : inputs) {
    Result<std::vector<std::uint8_t>> mac = ParseMac(in);
    ASSERT_FALSE(mac.ok()) << in;
    EXPECT_EQ(mac.error().message(), "address " + std::string(in) + ": invalid MAC address");
  }
  Result<std::vector<std::uint8_t>> empty = ParseMac("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "invalid MAC address");
}

}  // namespace
}  // namespace tallyvane::hostinfo
