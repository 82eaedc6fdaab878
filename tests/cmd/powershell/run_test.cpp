#include "cmd/powershell/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tallyvane::powershell {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = FIXTURE_DIR "/sysfs";

// The kernel's answer for the fixture's one interface that sysfs cannot
// name the kind of.
std::string FixtureDriver(const std::string& name) { return name == "veth0" ? "veth" : ""; }

const std::string kFixtureAdapters =
    "[\r\n"
    "    {\r\n"
    "        \"Name\": \"eth0\",\r\n"
    "        \"InterfaceDescription\": \"virtio_net\",\r\n"
    "        \"MacAddress\": \"52-54-00-12-AB-CD\"\r\n"
    "    },\r\n"
    "    {\r\n"
    "        \"Name\": \"br0\",\r\n"
    "        \"InterfaceDescription\": \"Virtual network device (bridge)\",\r\n"
    "        \"MacAddress\": \"0A-58-0A-F4-00-01\"\r\n"
    "    },\r\n"
    "    {\r\n"
    "        \"Name\": \"veth0\",\r\n"
    "        \"InterfaceDescription\": \"Virtual network device (veth)\",\r\n"
    "        \"MacAddress\": \"0E-7F-11-22-33-44\"\r\n"
    "    },\r\n"
    "    {\r\n"
    "        \"Name\": \"tap0\",\r\n"
    "        \"InterfaceDescription\": \"Virtual network device (tap)\",\r\n"
    "        \"MacAddress\": \"FE-00-00-00-00-05\"\r\n"
    "    }\r\n"
    "]\r\n";

Outcome RunOne(const std::string& command, const fs::path& root) {
  return RunCommandLine({command}, Sources{root, FixtureDriver});
}

// A scratch sysfs tree, removed again at the end of the test.
class ScratchTree : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "powershell-standin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void Write(const fs::path& relative, const std::string& contents) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << contents;
  }
  fs::path root_;
};

TEST(CommandLine, AnswersBothQueriesFromTheTree) {
  const Outcome uuid = RunOne(std::string(kUuidCommand), kFixture);
  EXPECT_EQ(uuid.exit_code, 0) << uuid.err;
  EXPECT_EQ(uuid.out, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
  EXPECT_EQ(uuid.err, "");

  // In interface index order, not directory order; lo and tun0 (no hardware
  // address) are left out.
  const Outcome adapters = RunOne(std::string(kAdapterCommand), kFixture);
  EXPECT_EQ(adapters.exit_code, 0) << adapters.err;
  EXPECT_EQ(adapters.out, kFixtureAdapters);
  EXPECT_EQ(adapters.err, "");
}

TEST(CommandLine, RefusesEveryOtherCommandLine) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {""},
      {"Get-NetAdapter"},
      {std::string(kUuidCommand) + " "},
      {"get-ciminstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty "
       "UUID"},
      // The blank after the second comma is missing in the real query text.
      {"Get-NetAdapter | Select-Object Name, InterfaceDescription, MacAddress | ConvertTo-Json"},
      {std::string(kUuidCommand), std::string(kAdapterCommand)},
  };
  for (const auto& args : refused) {
    const Outcome o = RunCommandLine(args, Sources{kFixture, FixtureDriver});
    EXPECT_EQ(o.exit_code, 1) << testing::PrintToString(args);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("powershell: ")) << o.err;
  }
  EXPECT_EQ(RunCommandLine({"Get-Item\x1b[2J"}, Sources{kFixture, nullptr}).err,
            "powershell: unsupported command \"Get-Item\\x1b[2J\": this Linux stand-in answers "
            "only the system product UUID and network adapter queries of tallyvane\n");
}

TEST_F(ScratchTree, UnreadableUuidIsAFailureThatSaysWhy) {
  const std::string file = root_.string() + "/class/dmi/id/product_uuid";
  Outcome o = RunOne(std::string(kUuidCommand), root_);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "powershell: read " + file +
                       ": no such file or directory (this system exposes no DMI product record)\n");

  fs::create_directories(file);
  o = RunOne(std::string(kUuidCommand), root_);
  EXPECT_EQ(o.err, "powershell: read " + file + ": is a directory\n");
  fs::remove(file);

  Write("class/dmi/id/product_uuid", "\n");
  o = RunOne(std::string(kUuidCommand), root_);
  EXPECT_EQ(o.err, "powershell: the system product UUID is empty\n");

  // As on a live system, where product_uuid is readable by root only.
  Write("class/dmi/id/product_uuid", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  fs::permissions(file, fs::perms::none);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads the file regardless of its mode";
  o = RunOne(std::string(kUuidCommand), root_);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "powershell: read " + file +
                       ": permission denied (only root may read the system product UUID)\n");
}

TEST_F(ScratchTree, InterfacesThatCannotBeReadFailTheQuery) {
  Outcome o = RunOne(std::string(kAdapterCommand), root_);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err,
            "powershell: read " + root_.string() + "/class/net: no such file or directory\n");

  // An interface whose files are gone was removed meanwhile: left out.
  Write("class/net/eth0/address", "52:54:00:12:ab:cd\n");
  Write("class/net/eth0/type", "1\n");
  Write("class/net/eth0/ifindex", "2\n");
  fs::create_directories(root_ / "class/net/gone0");
  o = RunOne(std::string(kAdapterCommand), root_);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.out.find("\"Name\": \"eth0\""), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("gone0"), std::string::npos) << o.out;

  // Any other failure would silently drop an adapter from the identity.
  fs::create_directories(root_ / "class/net/eth1/address");
  o = RunOne(std::string(kAdapterCommand), root_);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "powershell: read " + root_.string() + "/class/net/eth1/address: is a directory\n");
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program itself: the tree from the environment, the output bytes
// unchanged, the exit code.
TEST_F(ScratchTree, ProgramWritesTheAnswerAndExitCode) {
  const auto run = [&](const std::string& command) {
    const std::string line = "TALLYVANE_SYSFS_ROOT='" + kFixture.string() +
                             "' '" POWERSHELL_EXE "' '" + command + "' >'" +
                             (root_ / "out").string() + "' 2>'" + (root_ / "err").string() + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(std::string(kUuidCommand)), 0);
  EXPECT_EQ(Slurp(root_ / "out"), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
  EXPECT_EQ(Slurp(root_ / "err"), "");

  // The fixture's veth0 is not on this machine: without the kernel's answer
  // its kind stays open.
  EXPECT_EQ(run(std::string(kAdapterCommand)), 0);
  std::string want = kFixtureAdapters;
  want.replace(want.find(" (veth)"), 7, "");
  EXPECT_EQ(Slurp(root_ / "out"), want);

  EXPECT_EQ(run("Get-Date"), 1);
  EXPECT_EQ(Slurp(root_ / "out"), "");
  EXPECT_NE(Slurp(root_ / "err"), "");
}

}  // namespace
}  // namespace tallyvane::powershell
