// envelope-open, the peer's side of the envelope: reads the JSON body of
// tallyvane's GET /, opens the sealed bytes with the envelope settings and
// prints the host identity JSON they hold. Operators use it to check a
// deployment, one host at a time or a whole fleet (fleet.h).
//
//   envelope-open [--settings FILE] [ENVELOPE_FILE]
//   curl -s http://host:18080/ | envelope-open --settings tallyvane.conf
//   envelope-open --hosts fleet.txt --settings tallyvane.conf
//
// Exit status: 0 when opened, 1 when the envelope or the settings could not
// be read or the envelope does not open, 2 on wrong usage. Settings values
// are never printed.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "encryption/encryption.h"

namespace tallyvane::envelope_open {

// The largest envelope read, from a file or from a host's answer.
inline constexpr std::size_t kMaxEnvelopeSize = 1 << 20;

// Reads the envelope JSON, an object with the one string member "encrypted",
// with optional JSON whitespace around the tokens (so a trailing line feed
// is fine), and returns that member's text, the Base64 of the sealed bytes.
Result<std::string> ReadEnvelope(std::string_view json_text);

// Reads, decodes and opens an envelope; returns the sealed JSON text.
Result<std::string> OpenEnvelope(std::string_view json_text, const encryption::Settings& settings);

// The whole command: `args` without the program name. Returns the exit
// status. `err_is_terminal` lets a fleet check show its progress on `err`.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, bool err_is_terminal = false);

}  // namespace tallyvane::envelope_open
