/*
 * Reads MAC address text in colon, dash or dotted-quad layout into octets, and writes octets back
 * as colon-joined lower-case hex. ParseMac picks the layout from the character at position 2 or 4.
 * ParsePairs and ParseQuads check that the length gives 6, 8 or 20 octets before reading, and
 * TakeOctet appends each octet.
 */
#include "hostinfo/mac.h"

#include <cstddef>

#include "common/hex.h"

namespace tallyvane::hostinfo {
namespace {

// Appends the octet written as two hex digits at text[pos]; false if there is none.
bool TakeOctet(std::string_view text, std::size_t pos, std::vector<std::uint8_t>& out) {
  // Reads text[pos + 1]; the callers' length checks keep both positions inside the text.
  const int byte = HexByte(text[pos], text[pos + 1]);
  if (byte < 0) return false;
  out.push_back(static_cast<std::uint8_t>(byte));
  return true;
}

bool IsValidOctetCount(std::size_t n) { return n == 6 || n == 8 || n == 20; }

// "xx:xx:..." or "xx-xx-...", one separator throughout.
bool ParsePairs(std::string_view text, std::vector<std::uint8_t>& out) {
  const char separator = text[2];
  // Each pair plus its separator takes 3 characters, less one for the last: 17 characters give (17
  // + 1) / 3 = 6 octets.
  if ((text.size() + 1) % 3 != 0 || !IsValidOctetCount((text.size() + 1) / 3)) return false;
  for (std::size_t pos = 0; pos < text.size(); pos += 3) {
    if (!TakeOctet(text, pos, out)) return false;
    // No separator follows the last pair, so only the positions before the end are checked.
    if (pos + 2 < text.size() && text[pos + 2] != separator) return false;
  }
  return true;
}

// "xxxx.xxxx.xxxx..."
bool ParseQuads(std::string_view text, std::vector<std::uint8_t>& out) {
  // Each group plus its dot takes 5 characters and holds 2 octets: 14 characters give 3 groups, so
  // 6 octets.
  if ((text.size() + 1) % 5 != 0 || !IsValidOctetCount(2 * (text.size() + 1) / 5)) return false;
  for (std::size_t pos = 0; pos < text.size(); pos += 5) {
    if (!TakeOctet(text, pos, out) || !TakeOctet(text, pos + 2, out)) return false;
    if (pos + 4 < text.size() && text[pos + 4] != '.') return false;
  }
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> ParseMac(std::string_view text) {
  std::vector<std::uint8_t> octets;
  bool ok = false;
  // 14 characters is the shortest accepted form, a 6-octet dotted quad, and it keeps text[2] and
  // text[4] in range.
  if (text.size() >= 14) {
    if (text[2] == ':' || text[2] == '-') {
      ok = ParsePairs(text, octets);
    } else if (text[4] == '.') {
      ok = ParseQuads(text, octets);
    }
  }
  // A failed parse may leave octets partly filled; it is discarded.
  if (ok) return octets;
  if (text.empty()) return Error("invalid MAC address");
  return Error("address " + std::string(text) + ": invalid MAC address");
}

std::string FormatMac(const std::vector<std::uint8_t>& octets) {
  std::string out;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    // For example, the octets 0x00 and 0x1A are written as "00:1a".
    if (i > 0) out.push_back(':');
    out.push_back(kLowerHexDigits[octets[i] >> 4]);
    out.push_back(kLowerHexDigits[octets[i] & 0xF]);
  }
  return out;
}

}  // namespace tallyvane::hostinfo
