#include "cmd/powershell/machine_id.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyvane::powershell {
namespace {

Id128 Parsed(std::string_view contents) {
  Result<std::optional<Id128>> id = ParseMachineId(contents);
  EXPECT_TRUE(id && *id) << contents;
  return id && *id ? **id : Id128{};
}

TEST(MachineId, ParsesTheFileForm) {
  const Id128 want = {0x3d, 0x12, 0x19, 0xc7, 0xc4, 0xc5, 0x40, 0x4a,
                      0xaa, 0x1f, 0x6d, 0x2a, 0x48, 0xad, 0xfd, 0xa4};
  EXPECT_EQ(Parsed("3d1219c7c4c5404aaa1f6d2a48adfda4\n"), want);
  EXPECT_EQ(Parsed("3d1219c7c4c5404aaa1f6d2a48adfda4"), want);
  EXPECT_EQ(Parsed("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), want);

  // Not yet set: the caller says that the machine has no machine ID.
  for (std::string_view unset : {"", "uninitialized\n"}) {
    Result<std::optional<Id128>> id = ParseMachineId(unset);
    ASSERT_TRUE(id) << unset;
    EXPECT_FALSE(*id) << unset;
  }

  for (std::string_view bad : {
           "3d1219c7c4c5404aaa1f6d2a48adfda\n",       // 31 digits
           "3d1219c7c4c5404aaa1f6d2a48adfda4a\n",     // 33 digits
           "3d1219c7c4c5404aaa1f6d2a48adfda4\n\n",    // two line ends
           "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4\n",  // UUID form
           "3d1219c7c4c5404aaa1f6d2a48adfdag\n",
           " 3d1219c7c4c5404aaa1f6d2a48adfda4",
           "00000000000000000000000000000000\n",
           "uninitialized",
       }) {
    Result<std::optional<Id128>> id = ParseMachineId(bad);
    ASSERT_FALSE(id) << bad;
    EXPECT_EQ(id.error().message(),
              "holds no valid machine ID (32 hexadecimal digits, not all zero)");
  }
}

// Expected values worked out apart from this code, with Python's hmac module:
// hmac.new(machine_id, app_id, sha256).digest()[:16], version and variant set.
TEST(MachineId, DerivesTheHostUuid) {
  struct Case {
    std::string_view machine_id, uuid_line;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef\n", "1EC27DA3-CA72-425A-A31C-95E1C65580D1\r\n"},
      {"b08f6a1e7c3d4e25a9f0c1d2e3f40516\n", "AD5D28E6-9EBA-4827-92C9-6071BEB5406D\r\n"},
  };
  for (const Case& c : cases) {
    Result<Id128> uuid = DeriveHostUuid(Parsed(c.machine_id));
    ASSERT_TRUE(uuid) << uuid.error().message();
    EXPECT_EQ(UuidLine(*uuid), c.uuid_line);
  }
}

}  // namespace
}  // namespace tallyvane::powershell
