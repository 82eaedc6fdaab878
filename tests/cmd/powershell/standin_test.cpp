/*
 * Checks the functions that turn Linux link facts and the DMI product UUID into the text the
 * Windows queries print. UuidOutput trims the file and upper-cases it with a CRLF line end.
 * AdapterMac picks the hardware's permanent address over the current one. Description names the
 * driver, and AdapterOutput writes the adapters as an indented JSON array in ASCII. The last test
 * feeds that output back through the host identity readers (Shift_JIS decoding, ReadInventory,
 * ParseMac, ParseUuid), so both sides must agree on the format.
 */
#include "cmd/powershell/standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/powershell/machine_id.h"
#include "hostinfo/inventory_reader.h"
#include "hostinfo/mac.h"
#include "hostinfo/shift_jis.h"
#include "hostinfo/uuid.h"

namespace tallyvane::powershell {
namespace {

// Builds a link with a current address and a device driver but no permanent address, so AdapterMac
// falls back to the current address.
LinkFacts Ethernet(std::string name, std::string address) {
  LinkFacts link;
  link.name = std::move(name);
  link.address = std::move(address);
  link.device_driver = "e1000e";
  return link;
}

TEST(UuidOutput, UpperCaseWithWindowsLineEnd) {
  struct Case {
    std::string file, want;
  };
  // A trailing newline is optional; trailing blanks and newlines go, letters are upper-cased and
  // "\r\n" is appended.
  const Case cases[] = {
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n"},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n"},
      // Not checked here: the reading side parses and judges the UUID.
      {"not-a-uuid \n\n", "NOT-A-UUID\r\n"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = UuidOutput(c.file);
    ASSERT_TRUE(out) << c.file << ": " << out.error().message();
    EXPECT_EQ(*out, c.want);
  }
}

// Contents that are blank after trimming count as empty, not as unexpected characters.
TEST(UuidOutput, RefusesEmptyOrUnprintableContents) {
  EXPECT_EQ(UuidOutput("").error().message(), "the system product UUID is empty");
  EXPECT_EQ(UuidOutput(" \n").error().message(), "the system product UUID is empty");
  // A control byte, a blank inside the value and a two-byte UTF-8 letter are each refused.
  for (std::string bad : {"0f1e\x01-2d3c\n", "0f1e 2d3c\n", "0f1e\xc3\xa9\n"}) {
    EXPECT_EQ(UuidOutput(bad).error().message(),
              "the system product UUID holds unexpected characters")
        << bad;
  }
}

// The permanent address wins only when it has six octets and they are not all zero; otherwise the
// current sysfs colon form is converted to upper-case dashes. Current addresses of eight and
// twenty octets pass, while five, seven, dashes or a non-hex digit give none.
TEST(AdapterMac, PermanentAddressElseCurrentOne) {
  using Octets = std::vector<unsigned char>;
  const Octets permanent = {0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e};
  struct Case {
    std::string address;
    Octets permanent;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"52:54:00:12:ab:cd", {}, "52-54-00-12-AB-CD"},
      // A bond member or a randomised Wi-Fi address: the hardware's own wins.
      {"da:5c:7d:1d:77:9b", permanent, "00-1B-21-3C-4D-5E"},
      {"", permanent, "00-1B-21-3C-4D-5E"},
      // The kernel keeps zeros where the driver never told a permanent one.
      {"52:54:00:12:ab:cd", Octets(6, 0), "52-54-00-12-AB-CD"},
      {"52:54:00:12:ab:cd", {0x00, 0x1b}, "52-54-00-12-AB-CD"},
      {"02:00:5e:10:00:00:00:01", {}, "02-00-5E-10-00-00-00-01"},
      {"80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91",
       {},
       "80-00-00-48-FE-80-00-00-00-00-00-00-00-02-C9-03-00-0B-3A-91"},
      {"00:00:00:00:00:00", Octets(6, 0), std::nullopt},  // no address assigned
      {"", {}, std::nullopt},                             // raw-IP modem, CAN: none
      {"52:54:00:12:ab", {}, std::nullopt},               // five octets
      {"52:54:00:12:ab:cd:ef", {}, std::nullopt},         // seven octets
      {"52-54-00-12-ab-cd", {}, std::nullopt},            // not the sysfs form
      {"52:54:00:12:ab:cg", {}, std::nullopt},
  };
  // Only the two address fields are set, so names and drivers play no part in the result.
  for (const Case& c : cases) {
    LinkFacts link;
    link.address = c.address;
    link.permanent_address = c.permanent;
    EXPECT_EQ(AdapterMac(link), c.want) << c.address << " " << c.permanent.size();
  }
}

// The device's driver comes first, then the kernel driver, then a fixed text when both are empty.
TEST(Description, DriverOfTheDevice) {
  LinkFacts link;
  link.device_driver = "iwlwifi";
  link.kernel_driver = "iwlwifi-kernel";
  EXPECT_EQ(Description(link), "iwlwifi");
  link.device_driver.clear();
  EXPECT_EQ(Description(link), "iwlwifi-kernel");
  link.kernel_driver.clear();
  EXPECT_EQ(Description(link), "Network device (driver unknown)");
}

// Each member sits on its own line with four-space steps and CRLF ends. A link with no usable
// address, like this modem, is left out of the array.
TEST(AdapterOutput, IndentedArrayWithWindowsLineEnds) {
  LinkFacts modem;
  modem.name = "wwan0";
  const std::string want =
      "[\r\n"
      "    {\r\n"
      "        \"Name\": \"eth0\",\r\n"
      "        \"InterfaceDescription\": \"e1000e\",\r\n"
      "        \"MacAddress\": \"52-54-00-12-AB-CD\"\r\n"
      "    }\r\n"
      "]\r\n";
  EXPECT_EQ(AdapterOutput({modem, Ethernet("eth0", "52:54:00:12:ab:cd")}), want);
  // Never a bare object, never nothing at all: the reader wants an array.
  EXPECT_EQ(AdapterOutput({}), "[]\r\n");
  // The modem alone yields an empty array rather than no output.
  EXPECT_EQ(AdapterOutput({modem}), "[]\r\n");
}

TEST(AdapterOutput, WritesNonAsciiNamesAsEscapes) {
  const std::string out =
      AdapterOutput({Ethernet("caf\xc3\xa9-\xe3\x81\x82-\xf0\x9f\x98\x80", "52:54:00:12:ab:cd")});
  EXPECT_NE(out.find(R"("Name": "caf\u00e9-\u3042-\ud83d\ude00")"), std::string::npos) << out;
  // Because every byte is below 0x80, the text reads the same under any ASCII-compatible decoding.
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << out;
}

// What the stand-in prints must pass the host identity code that reads it:
// Shift_JIS decoding, the inventory reader, the MAC and UUID parsers.
TEST(StandInOutput, IsReadBackByTheHostIdentityCode) {
  // The permanent address given here must reach the reader in place of the randomised current one.
  LinkFacts wlan = Ethernet("wlan\xc3\xa9", "da:5c:7d:1d:77:9b");
  wlan.device_driver = "iwlwifi";
  wlan.permanent_address = {0x0e, 0x7f, 0x11, 0x22, 0x33, 0x44};
  const std::string adapters = AdapterOutput(
      {Ethernet("eth0", "52:54:00:12:ab:cd"), wlan,
       Ethernet("ib0", "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91")});
  // The text is decoded as Shift_JIS before parsing, as the reader does with real output;
  // ASCII-only output passes through unchanged.
  Result<hostinfo::Inventory> inventory =
      hostinfo::ReadInventory(hostinfo::DecodeShiftJis(adapters));
  ASSERT_TRUE(inventory) << inventory.error().message();
  ASSERT_TRUE(inventory->has_value());
  // ReadInventory gives a result holding an optional list, so both layers are unwrapped.
  const std::vector<hostinfo::winNic>& nics = **inventory;
  ASSERT_EQ(nics.size(), 3u);
  EXPECT_EQ(nics[1].Name, "wlan\xc3\xa9");
  EXPECT_EQ(nics[1].Description, "iwlwifi");
  // After the round trip, each address comes back in lower-case colon form; wlan's is its
  // permanent address.
  const std::string want_macs[] = {"52:54:00:12:ab:cd", "0e:7f:11:22:33:44",
                                   "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91"};
  for (std::size_t i = 0; i < nics.size(); ++i) {
    Result<std::vector<std::uint8_t>> mac = hostinfo::ParseMac(nics[i].MacAddress);
    ASSERT_TRUE(mac) << mac.error().message();
    EXPECT_EQ(hostinfo::FormatMac(*mac), want_macs[i]);
  }

  // The UUID query's reader drops the last two bytes unseen; both sources
  // of the UUID give what it reads.
  Result<std::string> uuid = UuidOutput("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  ASSERT_TRUE(uuid);
  // These bytes are the UUID that the machine-ID test derives from
  // "0123456789abcdef0123456789abcdef".
  const Id128 derived = {0x1e, 0xc2, 0x7d, 0xa3, 0xca, 0x72, 0x42, 0x5a,
                         0xa3, 0x1c, 0x95, 0xe1, 0xc6, 0x55, 0x80, 0xd1};
  const std::pair<std::string, std::string> lines[] = {
      {*uuid, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {UuidLine(derived), "1ec27da3-ca72-425a-a31c-95e1c65580d1"},
  };
  for (const auto& [line, want] : lines) {
    Result<hostinfo::Uuid> parsed =
        hostinfo::ParseUuid(std::string_view(line).substr(0, line.size() - 2));
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(hostinfo::FormatUuid(*parsed), want);
  }
}

}  // namespace
}  // namespace tallyvane::powershell
