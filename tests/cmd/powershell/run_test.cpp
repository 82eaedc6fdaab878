#include "cmd/powershell/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "hostinfo/queries.h"

namespace tallyvane::powershell {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = FIXTURE_DIR "/sysfs";

// The machine IDs of two hosts and the UUIDs derived from them, worked out
// apart from this code (HMAC-SHA256 in Python's hmac module).
const std::string kMachineIdA = "0123456789abcdef0123456789abcdef\n";
const std::string kUuidA = "1EC27DA3-CA72-425A-A31C-95E1C65580D1\r\n";
const std::string kMachineIdB = "b08f6a1e7c3d4e25a9f0c1d2e3f40516\n";
const std::string kUuidB = "AD5D28E6-9EBA-4827-92C9-6071BEB5406D\r\n";

// The kernel's answers for the fixture's adapters: wlan0's address is
// randomised by a network manager, usb0's was made up by its driver and has
// no permanent one.
KernelQueries FixtureKernel() {
  return KernelQueries{[](const std::string&) { return std::string(); },
                       [](const std::string& name) {
                         if (name == "eth0")
                           return std::vector<unsigned char>{0x52, 0x54, 0x00, 0x12, 0xab, 0xcd};
                         if (name == "wlan0")
                           return std::vector<unsigned char>{0x00, 0x21, 0x6a, 0x4c, 0x11, 0x02};
                         return std::vector<unsigned char>(6, 0);
                       }};
}

// Only the adapters that a device backs, in interface index order; the
// bridge, veth, tun, tap, ifb and loopback interfaces are left out.
const std::string kFixtureAdapters =
    "[\r\n"
    "    {\r\n"
    "        \"Name\": \"eth0\",\r\n"
    "        \"InterfaceDescription\": \"virtio_net\",\r\n"
    "        \"MacAddress\": \"52-54-00-12-AB-CD\"\r\n"
    "    },\r\n"
    "    {\r\n"
    "        \"Name\": \"wlan0\",\r\n"
    "        \"InterfaceDescription\": \"iwlwifi\",\r\n"
    "        \"MacAddress\": \"00-21-6A-4C-11-02\"\r\n"
    "    },\r\n"
    "    {\r\n"
    "        \"Name\": \"usb0\",\r\n"
    "        \"InterfaceDescription\": \"cdc_ether\",\r\n"
    "        \"MacAddress\": \"3E-1C-5B-00-7A-02\"\r\n"
    "    }\r\n"
    "]\r\n";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A scratch tree, removed again at the end of the test: a sysfs root and a
// machine-id file beside it.
class ScratchTree : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "powershell-standin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    sysfs_ = dir_ / "sys";
    machine_id_ = dir_ / "machine-id";
    fs::create_directories(sysfs_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  Outcome Run(const std::string& command) const {
    return RunCommandLine({command}, Sources{sysfs_, machine_id_, FixtureKernel()});
  }
  fs::path DmiFile() const { return sysfs_ / "class/dmi/id/product_uuid"; }

  fs::path dir_;
  fs::path sysfs_;
  fs::path machine_id_;
};

// Runs `query` in a child process as the user nobody when the test runs as
// root, for whom file modes do not apply.
Outcome RunUnprivileged(const std::function<Outcome()>& query) {
  if (::geteuid() != 0) return query();
  int fds[2];
  if (::pipe(fds) != 0) return Outcome{-1, "", "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const Outcome o = query();
    const std::string report = std::to_string(o.exit_code) + '\n' + o.out + '\0' + o.err;
    ::_exit(::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size())
                ? 0
                : 3);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::size_t line = report.find('\n');
  const std::size_t nul = report.find('\0');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos ||
      nul == std::string::npos) {
    return Outcome{-1, "", "the unprivileged child failed"};
  }
  return Outcome{std::stoi(report.substr(0, line)), report.substr(line + 1, nul - line - 1),
                 report.substr(nul + 1)};
}

TEST(CommandLine, AnswersBothQueriesFromTheTree) {
  const Sources sources{kFixture, "/nonexistent/machine-id", FixtureKernel()};
  const Outcome uuid = RunCommandLine({std::string(hostinfo::kUuidQuery)}, sources);
  EXPECT_EQ(uuid.exit_code, 0) << uuid.err;
  EXPECT_EQ(uuid.out, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
  EXPECT_EQ(uuid.err, "");

  // eth0 by its permanent address, wlan0 by its permanent address in place
  // of the randomised one, usb0 (no permanent address) by its current one.
  const Outcome adapters = RunCommandLine({std::string(hostinfo::kAdapterQuery)}, sources);
  EXPECT_EQ(adapters.exit_code, 0) << adapters.err;
  EXPECT_EQ(adapters.out, kFixtureAdapters);
  EXPECT_EQ(adapters.err, "");
}

TEST(CommandLine, RefusesEveryOtherCommandLine) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {""},
      {"Get-NetAdapter"},
      {std::string(hostinfo::kUuidQuery) + " "},
      {"get-ciminstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty "
       "UUID"},
      // The blank after the second comma is missing in the real query text.
      {"Get-NetAdapter | Select-Object Name, InterfaceDescription, MacAddress | ConvertTo-Json"},
      {std::string(hostinfo::kUuidQuery), std::string(hostinfo::kAdapterQuery)},
  };
  const Sources sources{kFixture, "/nonexistent/machine-id", FixtureKernel()};
  for (const auto& args : refused) {
    const Outcome o = RunCommandLine(args, sources);
    EXPECT_EQ(o.exit_code, 1) << testing::PrintToString(args);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("powershell: ")) << o.err;
  }
  EXPECT_EQ(RunCommandLine({"Get-Item\x1b[2J"}, sources).err,
            "powershell: unsupported command \"Get-Item\\x1b[2J\": this Linux stand-in answers "
            "only the system product UUID and network adapter queries of tallyvane\n");
}

TEST_F(ScratchTree, WithoutDmiTheUuidComesFromTheMachineId) {
  const std::string uuid_query(hostinfo::kUuidQuery);
  Write(machine_id_, kMachineIdA);
  EXPECT_EQ(Run(uuid_query).out, kUuidA);
  Write(machine_id_, kMachineIdB);
  Outcome o = Run(uuid_query);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, kUuidB);

  // A DMI product record wins over the machine ID.
  Write(DmiFile(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  EXPECT_EQ(Run(uuid_query).out, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
}

TEST_F(ScratchTree, UuidFailuresSayWhichSourceAndWhy) {
  const std::string uuid_query(hostinfo::kUuidQuery);
  const std::string dmi = DmiFile().string();
  const std::string id = machine_id_.string();
  const std::string neither = "powershell: no host UUID: there is no DMI product record (" + dmi +
                              " does not exist) and no machine ID (" + id;
  struct Case {
    std::optional<std::string> machine_id;  // nothing: no file
    std::string err;
  };
  const Case cases[] = {
      {std::nullopt, neither + " does not exist; systemd-machine-id-setup creates one)\n"},
      {"", neither + " holds none yet; systemd-machine-id-setup creates one)\n"},
      {"uninitialized\n", neither + " holds none yet; systemd-machine-id-setup creates one)\n"},
      {"0123456789abcdef0123456789abcde\n", "powershell: " + id +
                                                " holds no valid machine ID (32 hexadecimal "
                                                "digits, not all zero)\n"},
  };
  for (const Case& c : cases) {
    fs::remove(machine_id_);
    if (c.machine_id) Write(machine_id_, *c.machine_id);
    const Outcome o = Run(uuid_query);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err) << c.machine_id.value_or("(no file)");
  }

  // A DMI file that is there but cannot be read never falls back to the
  // machine ID: the host would have two identities.
  Write(machine_id_, kMachineIdA);
  fs::create_directories(DmiFile());
  EXPECT_EQ(Run(uuid_query).err, "powershell: read " + dmi + ": is a directory\n");
  fs::remove(DmiFile());
  Write(DmiFile(), "\n");
  EXPECT_EQ(Run(uuid_query).err, "powershell: the system product UUID is empty\n");

  // As on a live system, where product_uuid is readable by root only.
  Write(DmiFile(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  fs::permissions(DmiFile(), fs::perms::owner_read);
  fs::permissions(dir_, fs::perms::all);
  const Outcome o = RunUnprivileged([&] { return Run(uuid_query); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "powershell: read " + dmi +
                       ": permission denied (only root may read the system product UUID)\n");
}

TEST_F(ScratchTree, InterfacesThatCannotBeReadFailTheQuery) {
  const std::string adapter_query(hostinfo::kAdapterQuery);
  Outcome o = Run(adapter_query);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err,
            "powershell: read " + sysfs_.string() + "/class/net: no such file or directory\n");

  // An interface whose files are gone was removed meanwhile: left out.
  Write(sysfs_ / "class/net/eth0/address", "52:54:00:12:ab:cd\n");
  Write(sysfs_ / "class/net/eth0/ifindex", "2\n");
  fs::create_directories(sysfs_ / "class/net/eth0/device");
  fs::create_directories(sysfs_ / "class/net/gone0/device");
  o = Run(adapter_query);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.out.find("\"Name\": \"eth0\""), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("gone0"), std::string::npos) << o.out;

  // Any other failure would silently drop an adapter from the identity.
  fs::create_directories(sysfs_ / "class/net/eth1/device");
  fs::create_directories(sysfs_ / "class/net/eth1/address");
  o = Run(adapter_query);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "powershell: read " + sysfs_.string() + "/class/net/eth1/address: is a directory\n");
}

// The program itself: the fixtures from the environment, the output bytes
// unchanged, the exit code.
TEST_F(ScratchTree, ProgramWritesTheAnswerAndExitCode) {
  const auto run = [&](const fs::path& root, const std::string& command) {
    const std::string line = "TALLYVANE_SYSFS_ROOT='" + root.string() +
                             "' TALLYVANE_MACHINE_ID_FILE='" + machine_id_.string() + "' '" +
                             POWERSHELL_EXE "' '" + command + "' >'" + (dir_ / "out").string() +
                             "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  Write(machine_id_, kMachineIdB);
  EXPECT_EQ(run(kFixture, std::string(hostinfo::kUuidQuery)), 0);
  EXPECT_EQ(Slurp(dir_ / "out"), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
  EXPECT_EQ(Slurp(dir_ / "err"), "");
  EXPECT_EQ(run(sysfs_, std::string(hostinfo::kUuidQuery)), 0);
  EXPECT_EQ(Slurp(dir_ / "out"), kUuidB);

  // The fixture's adapters are not on this machine: the kernel is not asked
  // about them, so wlan0 keeps its current address.
  EXPECT_EQ(run(kFixture, std::string(hostinfo::kAdapterQuery)), 0);
  std::string want = kFixtureAdapters;
  want.replace(want.find("00-21-6A-4C-11-02"), 17, "DA-5C-7D-1D-77-9B");
  EXPECT_EQ(Slurp(dir_ / "out"), want);

  EXPECT_EQ(run(kFixture, "Get-Date"), 1);
  EXPECT_EQ(Slurp(dir_ / "out"), "");
  EXPECT_NE(Slurp(dir_ / "err"), "");
}

}  // namespace
}  // namespace tallyvane::powershell
