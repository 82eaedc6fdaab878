#include "cmd/powershell/sysfs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include "common/os_reason.h"

namespace tallyvane::powershell {
namespace {

namespace fs = std::filesystem;

struct ReadFailure {
  int error;  // errno
};

// The whole of a small file; sysfs attributes are at most a page long.
std::variant<std::string, ReadFailure> ReadFile(const fs::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"),
                                                       &std::fclose);
  if (!file) return ReadFailure{errno};
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(file.get())) return ReadFailure{errno};
  return bytes;
}

Error ReadError(const fs::path& path, int error) {
  return Error("read " + path.string() + ": " + ErrnoReason(error));
}

// The contents of a file, or nothing when it does not exist. `denied_hint`
// follows the reason when the file may not be read.
Result<std::optional<std::string>> ReadIfExists(const fs::path& path,
                                                std::string_view denied_hint = {}) {
  auto read = ReadFile(path);
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->error == ENOENT) return std::optional<std::string>();
    Error error = ReadError(path, failure->error);
    if (failure->error == EACCES && !denied_hint.empty()) {
      error = Error(error.message() + " " + std::string(denied_hint));
    }
    return error;
  }
  return std::optional<std::string>(std::get<std::string>(std::move(read)));
}

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::optional<long> ParseInteger(std::string_view text) {
  text = TrimLine(text);
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether a device backs the interface: hardware (PCI, USB, SDIO, virtio,
// ...) has a `device` link; the interfaces the kernel makes up (loopback,
// bridges, bonds, VLANs, veth, tun/tap, ifb, dummy, ...) have none.
Result<bool> HasDevice(const fs::path& dir) {
  std::error_code ec;
  const bool exists = fs::exists(dir / "device", ec);
  if (ec) return ReadError(dir / "device", ec.value());
  return exists;
}

// The attributes without which an adapter is not reported. Nothing when the
// interface went away meanwhile.
Result<std::optional<LinkFacts>> ReadRequired(const fs::path& dir) {
  LinkFacts link;
  link.name = dir.filename().string();
  Result<std::optional<std::string>> address = ReadIfExists(dir / "address");
  if (!address) return address.error();
  Result<std::optional<std::string>> ifindex = ReadIfExists(dir / "ifindex");
  if (!ifindex) return ifindex.error();
  if (!*address || !*ifindex) return std::optional<LinkFacts>();
  link.address = std::string(TrimLine(**address));
  const std::optional<long> index = ParseInteger(**ifindex);
  if (!index) return Error("read " + (dir / "ifindex").string() + ": not an interface index");
  link.ifindex = static_cast<int>(*index);
  return std::optional<LinkFacts>(std::move(link));
}

// The name of the device's driver, which only describes the adapter: "" when
// it cannot be read.
std::string DeviceDriver(const fs::path& dir) {
  std::error_code ec;
  const fs::path driver = fs::read_symlink(dir / "device" / "driver", ec);
  return ec ? std::string() : driver.filename().string();
}

}  // namespace

fs::path ProductUuidPath(const fs::path& root) { return root / "class/dmi/id/product_uuid"; }

Result<std::optional<std::string>> ReadProductUuid(const fs::path& root) {
  // A file that is there but unreadable is no machine without a DMI record:
  // a UUID from elsewhere would give the host a second identity.
  return ReadIfExists(ProductUuidPath(root), "(only root may read the system product UUID)");
}

Result<std::optional<std::string>> ReadMachineId(const fs::path& path) {
  return ReadIfExists(path);
}

Result<std::vector<LinkFacts>> ReadAdapters(const fs::path& root, const KernelQueries& kernel) {
  const fs::path net = root / "class/net";
  std::error_code ec;
  std::vector<LinkFacts> links;
  for (fs::directory_iterator it(net, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    Result<bool> has_device = HasDevice(it->path());
    if (!has_device) return has_device.error();
    if (!*has_device) continue;
    Result<std::optional<LinkFacts>> link = ReadRequired(it->path());
    if (!link) return link.error();
    if (!*link) continue;
    LinkFacts& facts = **link;
    facts.device_driver = DeviceDriver(it->path());
    if (kernel.driver) facts.kernel_driver = kernel.driver(facts.name);
    if (kernel.permanent_address) facts.permanent_address = kernel.permanent_address(facts.name);
    links.push_back(std::move(facts));
  }
  if (ec) return ReadError(net, ec.value());
  std::sort(links.begin(), links.end(),
            [](const LinkFacts& a, const LinkFacts& b) { return a.ifindex < b.ifindex; });
  return links;
}

}  // namespace tallyvane::powershell
