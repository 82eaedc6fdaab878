// The UUID parser and formatter for the system product UUID.
//
//   Result<Uuid> id = ParseUuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
//   if (id) std::string text = FormatUuid(*id);  // "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::hostinfo {

using Uuid = std::array<std::uint8_t, 16>;

// Accepts, by length: 36 bytes (hyphenated), 38 (hyphenated between any two
// bytes, e.g. braces), 45 ("urn:uuid:" in any case, then hyphenated) and 32
// (bare hex digits). Version and variant bits are not checked. Fails with
// "invalid UUID length: N", "invalid urn prefix: \"...\"" or
// "invalid UUID format".
Result<Uuid> ParseUuid(std::string_view text);

// The canonical form: 32 lower-case hex digits grouped 8-4-4-4-12.
std::string FormatUuid(const Uuid& uuid);

}  // namespace tallyvane::hostinfo
