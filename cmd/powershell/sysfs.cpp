#include "cmd/powershell/sysfs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

namespace tallyvane::powershell {
namespace {

namespace fs = std::filesystem;

// "permission denied" out of "Permission denied": the form of every error
// text in the programs.
std::string Reason(int error) {
  std::string text = std::generic_category().message(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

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
  return Error("read " + path.string() + ": " + Reason(error));
}

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::optional<long> ParseInteger(std::string_view text, int base) {
  text = TrimLine(text);
  if (base == 16 && text.starts_with("0x")) text.remove_prefix(2);
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// DEVTYPE=... of a uevent file, "" when it has none.
std::string DevType(std::string_view uevent) {
  constexpr std::string_view kKey = "DEVTYPE=";
  std::size_t start = 0;
  while (start < uevent.size()) {
    std::size_t end = uevent.find('\n', start);
    if (end == std::string_view::npos) end = uevent.size();
    const std::string_view line = uevent.substr(start, end - start);
    if (line.starts_with(kKey)) return std::string(line.substr(kKey.size()));
    start = end + 1;
  }
  return {};
}

// The attributes without which an interface is not reported. Nothing when the
// interface went away meanwhile.
Result<std::optional<LinkFacts>> ReadRequired(const fs::path& dir) {
  LinkFacts link;
  link.name = dir.filename().string();
  std::string values[3];
  const char* names[3] = {"address", "type", "ifindex"};
  for (int i = 0; i < 3; ++i) {
    auto read = ReadFile(dir / names[i]);
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
      if (failure->error == ENOENT) return std::optional<LinkFacts>();
      return ReadError(dir / names[i], failure->error);
    }
    values[i] = std::get<std::string>(std::move(read));
  }
  link.address = std::string(TrimLine(values[0]));
  const auto type = ParseInteger(values[1], 10);
  const auto ifindex = ParseInteger(values[2], 10);
  if (!type || !ifindex) return Error("read " + dir.string() + ": unexpected type or ifindex");
  link.type = static_cast<int>(*type);
  link.ifindex = static_cast<int>(*ifindex);
  return std::optional<LinkFacts>(std::move(link));
}

// The attributes that only refine the description; each is left empty when it
// cannot be read.
void ReadOptional(const fs::path& dir, LinkFacts& link) {
  std::error_code ec;
  link.has_device = fs::exists(dir / "device", ec);
  const fs::path driver = fs::read_symlink(dir / "device" / "driver", ec);
  if (!ec) link.device_driver = driver.filename().string();
  auto uevent = ReadFile(dir / "uevent");
  if (auto* text = std::get_if<std::string>(&uevent)) link.devtype = DevType(*text);
  auto flags = ReadFile(dir / "tun_flags");
  if (auto* text = std::get_if<std::string>(&flags)) {
    if (const auto value = ParseInteger(*text, 16)) link.tun_flags = static_cast<unsigned>(*value);
  }
}

}  // namespace

Result<std::string> ReadProductUuid(const fs::path& root) {
  const fs::path path = root / "class/dmi/id/product_uuid";
  auto read = ReadFile(path);
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    Error error = ReadError(path, failure->error);
    if (failure->error == EACCES) {
      error = Error(error.message() + " (only root may read the system product UUID)");
    } else if (failure->error == ENOENT) {
      error = Error(error.message() + " (this system exposes no DMI product record)");
    }
    return error;
  }
  return std::get<std::string>(std::move(read));
}

Result<std::vector<LinkFacts>> ReadLinks(const fs::path& root, const DriverQuery& kernel_driver) {
  const fs::path net = root / "class/net";
  std::error_code ec;
  std::vector<LinkFacts> links;
  for (fs::directory_iterator it(net, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    Result<std::optional<LinkFacts>> link = ReadRequired(it->path());
    if (!link) return link.error();
    if (!*link) continue;
    ReadOptional(it->path(), **link);
    if (kernel_driver) (*link)->kernel_driver = kernel_driver((*link)->name);
    links.push_back(std::move(**link));
  }
  if (ec) return ReadError(net, ec.value());
  std::sort(links.begin(), links.end(),
            [](const LinkFacts& a, const LinkFacts& b) { return a.ifindex < b.ifindex; });
  return links;
}

}  // namespace tallyvane::powershell
