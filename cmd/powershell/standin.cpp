#include "cmd/powershell/standin.h"

#include <algorithm>
#include <cctype>

#include "common/hex.h"
#include "hostinfo/hostinfo.h"
#include "json/writer.h"

namespace tallyvane::powershell {
namespace {

// Octets of a sysfs address ("aa:bb:cc"), or nothing when it is not one.
std::optional<std::vector<unsigned char>> ParseOctets(std::string_view text) {
  if (text.empty() || (text.size() + 1) % 3 != 0) return std::nullopt;
  std::vector<unsigned char> octets;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const int byte = HexByte(text[i], text[i + 1]);
    if (byte < 0 || (i + 2 < text.size() && text[i + 2] != ':')) return std::nullopt;
    octets.push_back(static_cast<unsigned char>(byte));
  }
  return octets;
}

void AppendUnicodeEscape(std::string& out, unsigned unit) {
  out += "\\u";
  AppendHex(out, unit, 4);
}

// Hand-written: our JSON writer keeps non-ASCII characters as UTF-8, which
// the Shift_JIS decoder on the reading side would garble. `json` is the
// writer's output, valid UTF-8, so every lead byte starts a whole sequence.
std::string EscapeNonAscii(std::string_view json) {
  std::string out;
  for (std::size_t i = 0; i < json.size();) {
    const auto lead = static_cast<unsigned char>(json[i]);
    if (lead < 0x80) {
      out += json[i++];
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (json[i + k] & 0x3F);
    i += length;
    if (code < 0x10000) {
      AppendUnicodeEscape(out, code);
    } else {
      code -= 0x10000;
      AppendUnicodeEscape(out, 0xD800 + (code >> 10));
      AppendUnicodeEscape(out, 0xDC00 + (code & 0x3FF));
    }
  }
  return out;
}

// Windows PowerShell ends its lines with CR LF. JSON strings from the writer
// hold no raw line feed, so every one of them is a line end.
std::string WithCrlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + "\r\n";
}

}  // namespace

Result<std::string> UuidOutput(std::string_view product_uuid_file) {
  std::string_view text = product_uuid_file;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  if (text.empty()) return Error("the system product UUID is empty");
  std::string out;
  for (char c : text) {
    if (c <= ' ' || c > '~') return Error("the system product UUID holds unexpected characters");
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out + "\r\n";
}

std::optional<std::string> AdapterMac(const LinkFacts& link) {
  const auto usable = [](const std::vector<unsigned char>& octets) {
    const std::size_t n = octets.size();
    return (n == 6 || n == 8 || n == 20) &&
           std::any_of(octets.begin(), octets.end(), [](unsigned char o) { return o != 0; });
  };
  std::vector<unsigned char> octets = link.permanent_address;
  if (!usable(octets)) {
    std::optional<std::vector<unsigned char>> current = ParseOctets(link.address);
    if (!current || !usable(*current)) return std::nullopt;
    octets = std::move(*current);
  }
  std::string mac;
  for (unsigned char octet : octets) {
    if (!mac.empty()) mac += '-';
    mac += kUpperHexDigits[octet >> 4];
    mac += kUpperHexDigits[octet & 0xF];
  }
  return mac;
}

std::string Description(const LinkFacts& link) {
  if (!link.device_driver.empty()) return link.device_driver;
  if (!link.kernel_driver.empty()) return link.kernel_driver;
  return "Network device (driver unknown)";
}

std::string AdapterOutput(const std::vector<LinkFacts>& links) {
  std::vector<hostinfo::winNic> adapters;
  for (const LinkFacts& link : links) {
    std::optional<std::string> mac = AdapterMac(link);
    if (mac) adapters.push_back({link.name, Description(link), std::move(*mac)});
  }
  return WithCrlf(EscapeNonAscii(json::ToJson(adapters, /*indent=*/4)));
}

}  // namespace tallyvane::powershell
