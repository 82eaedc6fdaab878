/*
 * Escapes strings for JSON and writes JSON values. AppendQuoted scans the text with a byte table
 * and copies runs of plain bytes whole; bytes from 0x80 up are checked as UTF-8 sequences. Writer
 * keeps the depth and a flag per open level saying whether the level holds an item yet. Before
 * each value, BeginValue uses that flag to put a comma and, when indenting, a new line, except
 * directly after Key. Open and Close push and pop that per-level state, so calls must be balanced.
 */
#include "json/writer.h"

#include <array>
#include <charconv>

#include "common/hex.h"

namespace tallyvane::json {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned code) {
  const auto& hex = kLowerHexDigits;
  const char esc[6] = {'\\', 'u', hex[(code >> 12) & 0xF], hex[(code >> 8) & 0xF],
                       hex[(code >> 4) & 0xF], hex[code & 0xF]};
  out.append(esc, sizeof esc);
}

// Length of the valid UTF-8 sequence starting at text[i] (2 to 4), or 0 when
// the bytes there do not form one (overlong forms and surrogates included).
std::size_t ValidSequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const std::size_t left = text.size() - i;
  const unsigned char b0 = byte(0);
  // Checks the length that is left, so a sequence cut short at the end of the text yields 0.
  const auto cont = [&](std::size_t k) { return k < left && (byte(k) & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only encode ASCII in an overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b0 == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Every byte from 0x80 up is marked, so each multibyte sequence reaches the UTF-8 check.
constexpr std::array<bool, 256> MakeNeedsEscape() {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
  }
  return table;
}

// Looked up rather than compared: most text has no byte to escape, and the
// scan of it is the writer's hottest loop.
constexpr std::array<bool, 256> kNeedsEscape = MakeNeedsEscape();

bool NeedsEscape(unsigned char c) { return kNeedsEscape[c]; }

}  // namespace

// Hand-written: the exact escaping (HTML-safe, \ufffd per invalid byte) is
// not what any common JSON library emits.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run_start = 0;  // plain bytes are copied in runs, not one by one
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t len = ValidSequenceLength(text, i);
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029. Clearing the low bit of the third byte
      // matches both, and the low bit is then carried over: A9 gives 0x2029.
      if (len == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
        out.append(text.substr(run_start, i - run_start));
        AppendUnicodeEscape(out, 0x2028 | (static_cast<unsigned char>(text[i + 2]) & 1));
        i += 3;
        run_start = i;
      } else if (len != 0) {
        // A valid sequence stays in the current run and is copied with it later.
        i += len;
      } else {
        out.append(text.substr(run_start, i - run_start));
        out.append("\\ufffd");
        run_start = ++i;
      }
      continue;
    }
    out.append(text.substr(run_start, i - run_start));
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: AppendUnicodeEscape(out, c);
    }
    run_start = ++i;
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

void Writer::NewLine(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

constexpr std::size_t kBitLevels = 64;

bool Writer::TakeItem() {
  // Called only when depth_ is at least 1; levels from 64 up are kept in deeper_ at level − 64.
  const std::size_t level = depth_ - 1;
  if (level >= kBitLevels) {
    const bool had = deeper_[level - kBitLevels];
    deeper_[level - kBitLevels] = true;
    return had;
  }
  const std::uint64_t bit = std::uint64_t{1} << level;
  const bool had = (has_items_ & bit) != 0;
  has_items_ |= bit;
  return had;
}

void Writer::BeginValue() {
  // A member's value follows its key on the same line. Key has already counted the member, so no
  // comma is put here.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value gets neither a comma nor a line break.
  if (depth_ == 0) return;
  if (TakeItem()) out_.push_back(',');
  if (indent_ > 0) NewLine(depth_);
}

void Writer::Open(char bracket) {
  BeginValue();
  out_.push_back(bracket);
  // depth_ before the increment is the index of the new level. Its bit is cleared because a closed
  // sibling may have left it set.
  if (depth_ >= kBitLevels) {
    deeper_.push_back(false);
  } else {
    has_items_ &= ~(std::uint64_t{1} << depth_);
  }
  ++depth_;
}

void Writer::Close(char bracket) {
  const std::size_t level = depth_ - 1;
  const bool had_items = level >= kBitLevels ? deeper_.back()
                                             : (has_items_ & (std::uint64_t{1} << level)) != 0;
  if (level >= kBitLevels) deeper_.pop_back();
  --depth_;
  // A line break goes before the closing bracket only for a level that held items, so empty
  // containers stay "{}" and "[]".
  if (had_items && indent_ > 0) NewLine(depth_);
  out_.push_back(bracket);
}

void Writer::BeginObject() { Open('{'); }
void Writer::EndObject() { Close('}'); }
void Writer::BeginArray() { Open('['); }
void Writer::EndArray() { Close(']'); }

void Writer::Key(std::string_view key) {
  BeginValue();
  AppendQuoted(out_, key);
  out_.append(indent_ > 0 ? ": " : ":");
  after_key_ = true;
}

void Writer::String(std::string_view value) {
  BeginValue();
  AppendQuoted(out_, value);
}

void Writer::Int(std::int64_t value) {
  BeginValue();
  char buf[24];
  // 24 bytes hold the 20 characters of the most negative int64, so the conversion always fits.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void Writer::Bool(bool value) {
  BeginValue();
  out_.append(value ? "true" : "false");
}

void Writer::Null() {
  BeginValue();
  out_.append("null");
}

}  // namespace tallyvane::json
