/*
 * Tests the host identity helpers with in-memory input: physicalMacAddresses filters an adapter
 * inventory and normalises each address, uuidFromQueryOutput turns one line of query output into a
 * Uuid, and inventoryFromQueryOutput decodes Shift JIS adapter JSON into an Inventory. Results are
 * compared as normalised text or as full error messages.
 */
#include "hostinfo/identity.h"

#include <gtest/gtest.h>

namespace tallyvane::hostinfo {
namespace {

using Macs = std::vector<std::string>;

// Builds a record in field order Name, Description, MacAddress.
winNic Nic(std::string name, std::string description, std::string mac) {
  return winNic{std::move(name), std::move(description), std::move(mac)};
}

// Addresses come out lowercase with colons; an empty result, whether from no adapters, only
// virtual ones or no inventory, is nullopt rather than an empty list.
TEST(PhysicalMacAddressesTest, LeavesOutVirtualAdaptersByDescriptionOnly) {
  const struct {
    const char* what;
    Inventory inventory;
    MacList expected;
  } cases[] = {
      {"virtual ones skipped, malformed addresses of skipped ones ignored",
       std::vector<winNic>{Nic("Ethernet", "Intel(R) I210", "00-1A-2B-3C-4D-5E"),
                           Nic("vEthernet", "Hyper-V Virtual Ethernet Adapter", ""),
                           Nic("VMnet8", "VMware Virtual Ethernet Adapter", "junk"),
                           Nic("Host-Only", "VirtualBox Host-Only Ethernet Adapter", "00-1A")},
       Macs{"00:1a:2b:3c:4d:5e"}},
      {"case-sensitive, anywhere in the text; Name not looked at",
       std::vector<winNic>{Nic("VMware", "hyper-v vmware virtualbox", "00:1A:2B:3C:4D:5F"),
                           Nic("x", "Acme HYPER-V", "001A.2B3C.4D60"),
                           Nic("y", "MyVMwareNic", "00-00-00-00-00-00")},
       Macs{"00:1a:2b:3c:4d:5f", "00:1a:2b:3c:4d:60"}},
      {"duplicates kept in order; three notations, 8 octets",
       std::vector<winNic>{Nic("a", "", "00-1A-2B-3C-4D-5E"), Nic("b", "", "00:1a:2b:3c:4d:5e"),
                           Nic("c", "", "001A.2B3C.4D5E"), Nic("d", "", "00-1A-2B-3C-4D-5E-6F-70")},
       Macs{"00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5e",
            "00:1a:2b:3c:4d:5e:6f:70"}},
      {"all virtual", std::vector<winNic>{Nic("v", "Hyper-V Virtual Ethernet Adapter", "")},
       std::nullopt},
      {"empty inventory", std::vector<winNic>{}, std::nullopt},
      {"absent inventory", std::nullopt, std::nullopt},
  };
  // Filtering looks only at Description and is case-sensitive: "MyVMwareNic" is dropped while
  // "hyper-v vmware virtualbox" and "Acme HYPER-V" are kept, and addresses of dropped adapters are
  // never parsed.
  for (const auto& c : cases) {
    Result<MacList> macs = physicalMacAddresses(c.inventory);
    ASSERT_TRUE(macs) << c.what << ": " << macs.error().message();
    EXPECT_EQ(*macs, c.expected) << c.what;
  }
}

// Checking stops at the first kept adapter that fails: in the first case "00-1A-2B" is reported
// and the empty address after it is never reached. The message names the address only when it is
// not empty, and mixing '-' and ':' in one address is rejected.
TEST(PhysicalMacAddressesTest, FailsAtTheFirstKeptAdapterWithABadAddress) {
  const struct {
    Inventory inventory;
    const char* message;
  } cases[] = {
      {std::vector<winNic>{Nic("a", "", "00-1A-2B-3C-4D-5E"), Nic("b", "", "00-1A-2B"),
                           Nic("c", "", "")},
       "address 00-1A-2B: invalid MAC address"},
      {std::vector<winNic>{Nic("a", "Intel", "")}, "invalid MAC address"},
      {std::vector<winNic>{Nic("a", "", "00-1A:2B-3C-4D-5E")},
       "address 00-1A:2B-3C-4D-5E: invalid MAC address"},
  };
  for (const auto& c : cases) {
    Result<MacList> macs = physicalMacAddresses(c.inventory);
    ASSERT_FALSE(macs) << c.message;
    EXPECT_EQ(macs.error().message(), c.message);
  }
}

// The last two bytes are removed unchecked, so "xx" works as well as CRLF, and output shorter than
// two bytes is a missing line end. The rest may be 36 hyphenated characters, 32 plain hex digits,
// braced, or prefixed with urn:uuid: in any case. A 36-character UUID followed only by LF is 37
// bytes, leaving 35 after the cut.
TEST(UuidFromQueryOutputTest, DropsTheLastTwoBytesAndParsesTheRest) {
  const struct {
    std::string_view output;
    const char* result;  // canonical text, or the error message
  } cases[] = {
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"0F1E2D3C4B5A69788796A5B4C3D2E1F0\r\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\r\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"URN:UUID:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0xx", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n", "invalid UUID length: 35"},
      {"\r\n", "invalid UUID length: 0"},
      {"urn:uuix:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n", R"(invalid urn prefix: "urn:uuix:")"},
      {"0F1E2D3C-4B5A-6978-8796_A5B4C3D2E1F0\r\n", "invalid UUID format"},
      {"", "invalid UUID output: missing line end"},
      {"\n", "invalid UUID output: missing line end"},
  };
  for (const auto& c : cases) {
    Result<Uuid> uuid = uuidFromQueryOutput(c.output);
    // A success is compared through FormatUuid, which gives lowercase hyphenated text; a failure
    // is compared through its message.
    EXPECT_EQ(uuid ? FormatUuid(*uuid) : uuid.error().message(), c.result) << c.output;
  }
}

// The Name bytes are Shift JIS and must come back as the UTF-8 text asserted below, while the
// escaped backslash and the tilde in MacAddress stay ASCII.
TEST(InventoryFromQueryOutputTest, DecodesShiftJisAndWrapsReaderErrors) {
  Result<Inventory> inv =
      inventoryFromQueryOutput("[{\"Name\":\"\x83\x43\x81\x5b\xb1\",\"MacAddress\":\"a\\\\b~\"}]");
  ASSERT_TRUE(inv) << inv.error().message();
  ASSERT_TRUE(inv->has_value());
  ASSERT_EQ((*inv)->size(), 1u);
  EXPECT_EQ((**inv)[0].Name, "\u30a4\u30fc\uff71");
  EXPECT_EQ((**inv)[0].MacAddress, "a\\b~");

  // Reader errors gain the getWindowsInterfaces prefix and keep the reader's error as inner, with
  // its own message.
  Result<Inventory> empty = inventoryFromQueryOutput("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(),
            "[getWindowsInterfaces]: failed to Unmarshal json: unexpected end of JSON input");
  ASSERT_NE(empty.error().inner(), nullptr);
  EXPECT_EQ(empty.error().inner()->message(), "unexpected end of JSON input");
}

}  // namespace
}  // namespace tallyvane::hostinfo
