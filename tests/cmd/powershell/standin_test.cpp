#include "cmd/powershell/standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostinfo/inventory_reader.h"
#include "hostinfo/mac.h"
#include "hostinfo/shift_jis.h"
#include "hostinfo/uuid.h"

namespace tallyvane::powershell {
namespace {

LinkFacts Ethernet(std::string name, std::string address) {
  LinkFacts link;
  link.name = std::move(name);
  link.type = 1;
  link.address = std::move(address);
  link.has_device = true;
  link.device_driver = "e1000e";
  return link;
}

TEST(UuidOutput, UpperCaseWithWindowsLineEnd) {
  struct Case {
    std::string file, want;
  };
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

TEST(UuidOutput, RefusesEmptyOrUnprintableContents) {
  EXPECT_EQ(UuidOutput("").error().message(), "the system product UUID is empty");
  EXPECT_EQ(UuidOutput(" \n").error().message(), "the system product UUID is empty");
  for (std::string bad : {"0f1e\x01-2d3c\n", "0f1e 2d3c\n", "0f1e\xc3\xa9\n"}) {
    EXPECT_EQ(UuidOutput(bad).error().message(),
              "the system product UUID holds unexpected characters")
        << bad;
  }
}

TEST(AdapterMac, KeepsOnlyAdapterAddresses) {
  struct Case {
    int type;
    std::string address;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {1, "52:54:00:12:ab:cd", "52-54-00-12-AB-CD"},
      {1, "02:00:5e:10:00:00:00:01", "02-00-5E-10-00-00-00-01"},
      {32, "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91",
       "80-00-00-48-FE-80-00-00-00-00-00-00-00-02-C9-03-00-0B-3A-91"},
      {772, "00:00:00:00:00:00", std::nullopt},   // loopback
      {772, "02:00:00:00:00:01", std::nullopt},   // loopback, whatever its address
      {1, "00:00:00:00:00:00", std::nullopt},     // no address assigned
      {65534, "", std::nullopt},                  // tun, wireguard: no hardware address
      {776, "00:00:00:01", std::nullopt},         // sit: an IPv4 address
      {1, "52:54:00:12:ab", std::nullopt},        // five octets
      {1, "52:54:00:12:ab:cd:ef", std::nullopt},  // seven octets
      {1, "52-54-00-12-ab-cd", std::nullopt},     // not the sysfs form
      {1, "52:54:00:12:ab:cg", std::nullopt},
  };
  for (const Case& c : cases) {
    LinkFacts link;
    link.type = c.type;
    link.address = c.address;
    EXPECT_EQ(AdapterMac(link), c.want) << c.type << " " << c.address;
  }
}

TEST(Description, DriverForDevicesKindForVirtualInterfaces) {
  auto link = [](bool device, std::string driver, std::string devtype,
                 std::optional<unsigned> tun_flags, std::string kernel) {
    LinkFacts l;
    l.has_device = device;
    l.device_driver = std::move(driver);
    l.devtype = std::move(devtype);
    l.tun_flags = tun_flags;
    l.kernel_driver = std::move(kernel);
    return l;
  };
  struct Case {
    LinkFacts link;
    std::string want;
  };
  const Case cases[] = {
      {link(true, "virtio_net", "", {}, "virtio_net"), "virtio_net"},
      // A wireless device names its DEVTYPE too; it is still a device.
      {link(true, "iwlwifi", "wlan", {}, ""), "iwlwifi"},
      {link(true, "", "", {}, "r8169"), "r8169"},
      {link(true, "", "", {}, ""), "Network device (driver unknown)"},
      {link(false, "", "bridge", {}, "bridge"), "Virtual network device (bridge)"},
      {link(false, "", "vlan", {}, "802.1Q VLAN Support"), "Virtual network device (vlan)"},
      {link(false, "", "", 0x1001, "tun"), "Virtual network device (tun)"},
      {link(false, "", "", 0x1002, "tun"), "Virtual network device (tap)"},
      {link(false, "", "", {}, "veth"), "Virtual network device (veth)"},
      {link(false, "", "", {}, ""), "Virtual network device"},
  };
  for (const Case& c : cases) EXPECT_EQ(Description(c.link), c.want);
}

TEST(AdapterOutput, IndentedArrayWithWindowsLineEnds) {
  LinkFacts lo;
  lo.name = "lo";
  lo.type = 772;
  lo.address = "00:00:00:00:00:00";
  const std::string want =
      "[\r\n"
      "    {\r\n"
      "        \"Name\": \"eth0\",\r\n"
      "        \"InterfaceDescription\": \"e1000e\",\r\n"
      "        \"MacAddress\": \"52-54-00-12-AB-CD\"\r\n"
      "    }\r\n"
      "]\r\n";
  EXPECT_EQ(AdapterOutput({lo, Ethernet("eth0", "52:54:00:12:ab:cd")}), want);
  // Never a bare object, never nothing at all: the reader wants an array.
  EXPECT_EQ(AdapterOutput({}), "[]\r\n");
  EXPECT_EQ(AdapterOutput({lo}), "[]\r\n");
}

TEST(AdapterOutput, WritesNonAsciiNamesAsEscapes) {
  const std::string out =
      AdapterOutput({Ethernet("caf\xc3\xa9-\xe3\x81\x82-\xf0\x9f\x98\x80", "52:54:00:12:ab:cd")});
  EXPECT_NE(out.find(R"("Name": "caf\u00e9-\u3042-\ud83d\ude00")"), std::string::npos) << out;
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << out;
}

// What the stand-in prints must pass the host identity code that reads it:
// Shift_JIS decoding, the inventory reader, the MAC and UUID parsers.
TEST(StandInOutput, IsReadBackByTheHostIdentityCode) {
  LinkFacts veth = Ethernet("veth\xc3\xa9", "0e:7f:11:22:33:44");
  veth.has_device = false;
  veth.kernel_driver = "veth";
  const std::string adapters = AdapterOutput(
      {Ethernet("eth0", "52:54:00:12:ab:cd"), veth,
       Ethernet("ib0", "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91")});
  Result<hostinfo::Inventory> inventory =
      hostinfo::ReadInventory(hostinfo::DecodeShiftJis(adapters));
  ASSERT_TRUE(inventory) << inventory.error().message();
  ASSERT_TRUE(inventory->has_value());
  const std::vector<hostinfo::winNic>& nics = **inventory;
  ASSERT_EQ(nics.size(), 3u);
  EXPECT_EQ(nics[1].Name, "veth\xc3\xa9");
  EXPECT_EQ(nics[1].Description, "Virtual network device (veth)");
  const std::string want_macs[] = {"52:54:00:12:ab:cd", "0e:7f:11:22:33:44",
                                   "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:3a:91"};
  for (std::size_t i = 0; i < nics.size(); ++i) {
    Result<std::vector<std::uint8_t>> mac = hostinfo::ParseMac(nics[i].MacAddress);
    ASSERT_TRUE(mac) << mac.error().message();
    EXPECT_EQ(hostinfo::FormatMac(*mac), want_macs[i]);
  }

  // The UUID query's reader drops the last two bytes unseen.
  Result<std::string> uuid = UuidOutput("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  ASSERT_TRUE(uuid);
  Result<hostinfo::Uuid> parsed =
      hostinfo::ParseUuid(std::string_view(*uuid).substr(0, uuid->size() - 2));
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(hostinfo::FormatUuid(*parsed), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
}

}  // namespace
}  // namespace tallyvane::powershell
