// Hand-written: libcrypto's codec is on Linux only and CNG's counterpart sits
// in another DLL with other line-break rules; this one gives the same bytes
// and the same strictness on both.
#include "encryption/base64.h"

#include <array>
#include <cstdint>

namespace tallyvane::encryption {
namespace {

// The alphabet in value order, so index v (0 to 63) is the character for the 6-bit value v; the
// array also holds a trailing NUL that the code never reads.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kInvalid = -1;

// Built at compile time as the reverse of kAlphabet: every byte value not in the alphabet, '='
// included, maps to kInvalid, so a '=' anywhere other than the stripped padding fails decoding.
constexpr std::array<int, 256> MakeDecodeTable() {
  std::array<int, 256> table{};
  for (int& v : table) v = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kDecode = MakeDecodeTable();

Error InvalidAt(std::size_t offset) {
  return Error("invalid Base64 at offset " + std::to_string(offset));
}

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  // Every started group of 3 bytes becomes 4 characters, e.g. 4 bytes give (4 + 2) / 3 * 4 = 8, so
  // the text is written in place with no further growth.
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* text = out.data() + at;
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) {
    // Widening through unsigned char keeps bytes of 0x80 and above from sign-extending into the
    // upper bits of the 24-bit group.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *text++ = kAlphabet[v >> 18];
    *text++ = kAlphabet[(v >> 12) & 63];
    *text++ = kAlphabet[(v >> 6) & 63];
    *text++ = kAlphabet[v & 63];
  }
  // One or two bytes are left over: one byte gives 2 characters and "==", two give 3 characters
  // and "=". E.g. "M" (0x4D) gives v = 0x4D0000, indices 19 and 16, so "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
  *text++ = kAlphabet[v >> 18];
  *text++ = kAlphabet[(v >> 12) & 63];
  *text++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  *text = '=';
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  // The offset named is the start of the incomplete last group, e.g. 6 characters give offset 4.
  if (text.size() % 4 != 0) return InvalidAt(text.size() / 4 * 4);
  std::size_t padding = 0;
  // A non-empty length that is a multiple of four is at least 4, so text.size() - 2 is in range; a
  // third '=' falls inside data_end and is rejected as invalid.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const int v = kDecode[static_cast<unsigned char>(text[i])];
    if (v == kInvalid) return InvalidAt(i);
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    // Every fourth character completes 24 bits, which become 3 bytes.
    if (i % 4 == 3) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
    }
  }
  // The last group holds 2 or 3 characters: 12 or 18 bits for 1 or 2 bytes.
  if (padding == 1) {
    // Three characters hold 18 bits: the top 16 are the two bytes, and the low 2 must be zero so
    // that only the text Base64Encode would write is accepted.
    if ((bits & 0x3) != 0) return InvalidAt(data_end - 1);
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  } else if (padding == 2) {
    if ((bits & 0xF) != 0) return InvalidAt(data_end - 1);
    out += static_cast<char>(bits >> 4);
  }
  return out;
}

}  // namespace tallyvane::encryption
