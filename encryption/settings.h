// The envelope settings file, tallyvane.conf: one Name=value per line.
//
//   # comment
//   HostInfoAesKey=<32 printable ASCII characters>
//   HostInfoNonce=<12 printable ASCII characters>
//   HostInfoAssociatedData=<33 printable ASCII characters>
//
//   Result<Settings> settings = LoadSettings("tallyvane.conf");
//   if (!settings) return settings.error();  // names file, line and setting
//
// Blank lines and lines starting with '#' are ignored. The value is
// everything after the first '=' to the end of the line, less one trailing
// carriage return, used byte for byte. Each of the three names must appear
// exactly once. Error texts name the file, the line and the setting but
// never contain a value or any other text from a line that could hold one.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "encryption/encryption.h"

namespace tallyvane::encryption {

// Parses the text of a settings file; `file_name` only goes into messages.
Result<Settings> ParseSettings(std::string_view content, std::string_view file_name);

// Reads the file at `path` and parses it.
Result<Settings> LoadSettings(const std::string& path);

}  // namespace tallyvane::encryption
