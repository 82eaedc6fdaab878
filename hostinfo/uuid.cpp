/*
 * Parses the textual forms of a 16-byte UUID and formats one back. ParseUuid picks the form by
 * length alone: the 38- and 45-byte forms are cut down to their 36-byte hyphenated part, which
 * ParseHyphenated checks for hyphens and then reads as 16 hex pairs at fixed offsets. FormatUuid
 * writes the bytes back as lower-case hex with hyphens.
 */
#include "hostinfo/uuid.h"

#include <cstddef>

#include "common/hex.h"
#include "text/quote.h"

namespace tallyvane::hostinfo {
namespace {

constexpr std::size_t kHyphenated = 36;
// Offset of each byte's two digits in the 36-byte form, stepping over the hyphens at 8, 13, 18 and
// 23; for example, byte 4 starts at 9.
constexpr std::size_t kHyphenatedPairs[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                              19, 21, 24, 26, 28, 30, 32, 34};

// The byte written as two hex digits at text[pos], or -1.
int HexPair(std::string_view text, std::size_t pos) { return HexByte(text[pos], text[pos + 1]); }

Error FormatError() { return Error("invalid UUID format"); }

// Expects exactly 36 bytes, which every caller ensures by length, so the indexing stays in range.
Result<Uuid> ParseHyphenated(std::string_view text) {
  for (std::size_t pos : {8, 13, 18, 23}) {
    if (text[pos] != '-') return FormatError();
  }
  Uuid uuid;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const int byte = HexPair(text, kHyphenatedPairs[i]);
    if (byte < 0) return FormatError();
    uuid[i] = static_cast<std::uint8_t>(byte);
  }
  return uuid;
}

// Expects at least 9 bytes. It lower-cases only ASCII letters, so "URN:UUID:" matches.
bool IsUrnPrefix(std::string_view prefix) {
  constexpr std::string_view kUrn = "urn:uuid:";
  for (std::size_t i = 0; i < kUrn.size(); ++i) {
    const char c = prefix[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kUrn[i]) return false;
  }
  return true;
}

}  // namespace

Result<Uuid> ParseUuid(std::string_view text) {
  switch (text.size()) {
    case kHyphenated:
      return ParseHyphenated(text);
    // Drops the first and last byte without looking at them.
    case kHyphenated + 2:  // {...} or any other pair of enclosing bytes
      return ParseHyphenated(text.substr(1, kHyphenated));
    case kHyphenated + 9:
      if (!IsUrnPrefix(text.substr(0, 9))) {
        return Error("invalid urn prefix: " + text::Quote(text.substr(0, 9)));
      }
      return ParseHyphenated(text.substr(9));
    // The bare form reads its pairs at offsets 0, 2, …, 30.
    case 32: {
      Uuid uuid;
      for (std::size_t i = 0; i < uuid.size(); ++i) {
        const int byte = HexPair(text, 2 * i);
        if (byte < 0) return FormatError();
        uuid[i] = static_cast<std::uint8_t>(byte);
      }
      return uuid;
    }
    default:
      return Error("invalid UUID length: " + std::to_string(text.size()));
  }
}

std::string FormatUuid(const Uuid& uuid) {
  std::string out;
  out.reserve(kHyphenated);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes, which is
    // 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kLowerHexDigits[uuid[i] >> 4]);
    out.push_back(kLowerHexDigits[uuid[i] & 0xF]);
  }
  return out;
}

}  // namespace tallyvane::hostinfo
