#include "text/quote.h"

#include <algorithm>

#include "text/printable_table.h"
#include "text/utf8.h"

namespace tallyvane::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// The one-letter escape of `c`, or 0 when it has none.
char ShortEscape(char32_t c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

void AppendEscaped(std::string& out, char32_t c) {
  if (const char letter = ShortEscape(c)) {
    out.push_back('\\');
    out.push_back(letter);
  } else if (c < 0x20 || c == 0x7F) {
    out.append("\\x");
    AppendHex(out, c, 2);
  } else if (c < 0x10000) {
    out.append("\\u");
    AppendHex(out, c, 4);
  } else {
    out.append("\\U");
    AppendHex(out, c, 8);
  }
}

}  // namespace

// Hand-written: the exact escape forms are fixed by the messages that use them.
void AppendQuoted(std::string& out, std::string_view bytes) {
  out.push_back('"');
  for (std::size_t i = 0; i < bytes.size();) {
    const Rune r = DecodeRune(bytes, i);
    if (!r.valid) {
      out.append("\\x");
      AppendHex(out, static_cast<unsigned char>(bytes[i]), 2);
    } else if (r.code_point != '"' && r.code_point != '\\' && IsPrintable(r.code_point)) {
      out.append(bytes.substr(i, r.length));
    } else {
      AppendEscaped(out, r.code_point);
    }
    i += r.length;
  }
  out.push_back('"');
}

std::string Quote(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  AppendQuoted(out, bytes);
  return out;
}

bool IsPrintable(char32_t code_point) {
  const PrintableRange* end = kPrintableRanges + kPrintableRangeCount;
  // The first range that ends at or after the code point.
  const PrintableRange* it = std::lower_bound(
      kPrintableRanges, end, code_point,
      [](const PrintableRange& range, char32_t cp) { return range.last < cp; });
  return it != end && it->first <= code_point;
}

}  // namespace tallyvane::text
