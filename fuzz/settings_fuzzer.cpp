// The settings-file reader either accepts three printable values of the
// right lengths, which written back as a file read the same, or fails with a
// message in one of its two forms that is printable ASCII and repeats no
// value given to a known setting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encryption/settings.h"
#include "fuzz/fuzz_check.h"

namespace {

namespace encryption = tallyvane::encryption;

constexpr std::string_view kFile = "tallyvane.conf";

bool IsPrintableAscii(std::string_view s) {
  for (const char c : s) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// The failure message keeps the values of the three settings to itself. A
// value can only show up where the same text stands before an '=' on some
// line, since unknown names are repeated back.
void CheckNoValueShown(std::string_view content, const std::string& message) {
  std::vector<std::string_view> names, values;
  for (std::string_view line : Lines(content)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    names.push_back(name);
    if (name == "HostInfoAesKey" || name == "HostInfoNonce" || name == "HostInfoAssociatedData") {
      values.push_back(line.substr(eq + 1));
    }
  }
  for (const std::string_view value : values) {
    // Shorter texts turn up in the fixed wording by chance.
    if (value.size() < 6 || message.find(value) == std::string::npos) continue;
    bool also_a_name = false;
    for (const std::string_view name : names) also_a_name |= name.find(value) != name.npos;
    FUZZ_CHECK(also_a_name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  tallyvane::Result<encryption::Settings> settings = encryption::ParseSettings(content, kFile);
  if (!settings) {
    const std::string& message = settings.error().message();
    FUZZ_CHECK(StartsWith(message, "settings file tallyvane.conf: ") ||
               StartsWith(message, "settings file tallyvane.conf, line "));
    FUZZ_CHECK(IsPrintableAscii(message));
    CheckNoValueShown(content, message);
    return 0;
  }
  FUZZ_CHECK(settings->HostInfoAesKey.size() == 32);
  FUZZ_CHECK(settings->HostInfoNonce.size() == 12);
  FUZZ_CHECK(settings->HostInfoAssociatedData.size() == 33);
  FUZZ_CHECK(IsPrintableAscii(settings->HostInfoAesKey));
  FUZZ_CHECK(IsPrintableAscii(settings->HostInfoNonce));
  FUZZ_CHECK(IsPrintableAscii(settings->HostInfoAssociatedData));
  const std::string written = "HostInfoAesKey=" + settings->HostInfoAesKey +
                              "\nHostInfoNonce=" + settings->HostInfoNonce +
                              "\r\nHostInfoAssociatedData=" + settings->HostInfoAssociatedData;
  tallyvane::Result<encryption::Settings> again = encryption::ParseSettings(written, kFile);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->HostInfoAesKey == settings->HostInfoAesKey);
  FUZZ_CHECK(again->HostInfoNonce == settings->HostInfoNonce);
  FUZZ_CHECK(again->HostInfoAssociatedData == settings->HostInfoAssociatedData);
  return 0;
}
