// The settings-file reader either accepts three printable values of the
// right lengths, which written back as a file read the same, or fails with a
// message in one of its fixed forms. The only text a message takes from the
// file is the name of an unknown setting, so no value can leak into it.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "encryption/settings.h"
#include "fuzz/fuzz_check.h"

namespace {

namespace encryption = tallyvane::encryption;

bool IsPrintableAscii(std::string_view s) {
  for (const char c : s) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Line `number` (from 1) of `content`, without its line feed.
std::string_view Line(std::string_view content, std::size_t number) {
  for (std::size_t i = 1; i < number; ++i) {
    const std::size_t end = content.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);
    content.remove_prefix(end + 1);
  }
  return content.substr(0, content.find('\n'));
}

void CheckFailure(std::string_view content, const std::string& message) {
  static const std::string kName = "(HostInfoAesKey|HostInfoNonce|HostInfoAssociatedData)";
  static const std::string kKnown =
      R"( \(known: HostInfoAesKey, HostInfoNonce, HostInfoAssociatedData\))";
  static const std::regex kMissing("settings file tallyvane\\.conf: " + kName + " is missing");
  static const std::regex kOnLine(R"(settings file tallyvane\.conf, line (\d+): (.*))");
  static const std::regex kUnknown("unknown setting \"([A-Za-z0-9_.-]{1,64})\"" + kKnown);
  static const std::regex kFixed = [] {
    const std::string forms[] = {
        "not a Name=value line",
        "starts with a byte order mark; save the file as plain ASCII",
        "blanks around the setting name " + kName + "; write Name=value without blanks",
        "malformed setting name" + kKnown,
        kName + " holds a character that is not printable ASCII at position \\d+",
        kName + " must be \\d+ bytes long, not \\d+",
        kName + R"( is set again \(first set on line \d+\))",
    };
    std::string any;
    for (const std::string& form : forms) any += (any.empty() ? "" : "|") + form;
    return std::regex(any);
  }();

  FUZZ_CHECK(IsPrintableAscii(message));
  if (std::regex_match(message, kMissing)) return;
  std::smatch on_line;
  FUZZ_CHECK(std::regex_match(message, on_line, kOnLine));
  const std::string what = on_line[2];
  std::smatch unknown;
  if (std::regex_match(what, unknown, kUnknown)) {
    // The name repeated back is exactly what stands before the '='.
    std::string_view line = Line(content, std::stoul(on_line[1]));
    FUZZ_CHECK(line.substr(0, line.find('=')) == unknown[1].str());
    return;
  }
  FUZZ_CHECK(std::regex_match(what, kFixed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  tallyvane::Result<encryption::Settings> settings =
      encryption::ParseSettings(content, "tallyvane.conf");
  if (!settings) {
    CheckFailure(content, settings.error().message());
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
  tallyvane::Result<encryption::Settings> again =
      encryption::ParseSettings(written, "tallyvane.conf");
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->HostInfoAesKey == settings->HostInfoAesKey);
  FUZZ_CHECK(again->HostInfoNonce == settings->HostInfoNonce);
  FUZZ_CHECK(again->HostInfoAssociatedData == settings->HostInfoAssociatedData);
  return 0;
}
