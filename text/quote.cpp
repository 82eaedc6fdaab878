#include "text/quote.h"

#include <algorithm>

#include "common/hex.h"
#include "text/printable_table.h"
#include "text/utf8.h"

namespace tallyvane::text {
namespace {

// The characters with a one-letter escape, and their letters.
constexpr std::string_view kShortEscaped = "\a\b\f\n\r\t\v\"\\";
constexpr std::string_view kShortLetters = "abfnrtv\"\\";

void AppendEscaped(std::string& out, char32_t c) {
  if (const std::size_t k = kShortEscaped.find(static_cast<char>(c));
      c < 0x80 && k != std::string_view::npos) {
    out.push_back('\\');
    out.push_back(kShortLetters[k]);
  } else if (c < 0x20) {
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
  const PrintableRange* it =
      std::lower_bound(kPrintableRanges, end, code_point,
                       [](const PrintableRange& range, char32_t cp) { return range.last < cp; });
  return it != end && it->first <= code_point;
}

}  // namespace tallyvane::text
