#include "hostinfo/inventory_reader.h"

#include <optional>
#include <string>
#include <vector>

#include "common/hex.h"
#include "text/quote.h"
#include "text/utf8.h"

// Hand-written: the error texts and the key matching are fixed by the adapter
// query's contract, and no common JSON library produces them.
namespace tallyvane::hostinfo {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// The character at s[pos] between single quotation marks, escaped the way
// text::Quote escapes it ('\n', '\x01', '\xff' for a stray byte), except that
// a single quotation mark is written '\'' and a double one '"'.
std::string QuoteChar(std::string_view s, std::size_t pos) {
  if (s[pos] == '\'') return R"('\'')";
  if (s[pos] == '"') return R"('"')";
  std::string quoted = text::Quote(s.substr(pos, text::DecodeRune(s, pos).length));
  quoted.front() = '\'';
  quoted.back() = '\'';
  return quoted;
}

Error EndOfInput() { return Error("unexpected end of JSON input"); }

// Checks that the whole text is one JSON value surrounded by optional
// whitespace. Iterative, so nesting depth is limited only by memory.
class SyntaxChecker {
 public:
  explicit SyntaxChecker(std::string_view s) : s_(s) {}

  Status Run();

 private:
  enum class State { kValue, kKey, kColon, kAfterValue };

  Error Invalid(std::string_view where) const {
    return Error("invalid character " + QuoteChar(s_, pos_) + " " + std::string(where));
  }
  bool AtEnd() const { return pos_ == s_.size(); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(s_[pos_])) ++pos_;
  }
  Result<State> Value();
  Result<State> AfterValue();
  Status String();
  Status Number();
  Status Literal(std::string_view word);

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<char> open_;  // the '[' and '{' not yet closed
};

Status SyntaxChecker::Run() {
  State state = State::kValue;
  while (true) {
    SkipSpace();
    if (state == State::kAfterValue && open_.empty()) {
      if (AtEnd()) return Status::Ok();
      return Invalid("after top-level value");
    }
    if (AtEnd()) return EndOfInput();
    switch (state) {
      case State::kValue: {
        Result<State> next = Value();
        if (!next) return next.error();
        state = *next;
        break;
      }
      case State::kKey:
        if (s_[pos_] != '"') return Invalid("looking for beginning of object key string");
        if (Status st = String(); !st) return st;
        state = State::kColon;
        break;
      case State::kColon:
        if (s_[pos_] != ':') return Invalid("after object key");
        ++pos_;
        state = State::kValue;
        break;
      case State::kAfterValue: {
        Result<State> next = AfterValue();
        if (!next) return next.error();
        state = *next;
        break;
      }
    }
  }
}

// At the first byte of a value.
Result<SyntaxChecker::State> SyntaxChecker::Value() {
  const char c = s_[pos_];
  if (c == '{' || c == '[') {
    open_.push_back(c);
    ++pos_;
    SkipSpace();
    if (AtEnd()) return EndOfInput();
    if (s_[pos_] == (c == '{' ? '}' : ']')) {
      open_.pop_back();
      ++pos_;
      return State::kAfterValue;
    }
    return c == '{' ? State::kKey : State::kValue;
  }
  Status st = Status::Ok();
  if (c == '"') {
    st = String();
  } else if (c == '-' || IsDigit(c)) {
    st = Number();
  } else if (c == 't') {
    st = Literal("true");
  } else if (c == 'f') {
    st = Literal("false");
  } else if (c == 'n') {
    st = Literal("null");
  } else {
    return Invalid("looking for beginning of value");
  }
  if (!st) return st.error();
  return State::kAfterValue;
}

// At the first byte after a complete value inside an array or object.
Result<SyntaxChecker::State> SyntaxChecker::AfterValue() {
  const char c = s_[pos_];
  const bool in_array = open_.back() == '[';
  if (c == ',') {
    ++pos_;
    return in_array ? State::kValue : State::kKey;
  }
  if (c == (in_array ? ']' : '}')) {
    open_.pop_back();
    ++pos_;
    return State::kAfterValue;
  }
  return Invalid(in_array ? "after array element" : "after object key:value pair");
}

Status SyntaxChecker::String() {
  ++pos_;  // the opening quotation mark
  while (true) {
    if (AtEnd()) return EndOfInput();
    const auto c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      ++pos_;
      return Status::Ok();
    }
    if (c < 0x20) return Invalid("in string literal");
    if (c != '\\') {
      ++pos_;
      continue;
    }
    if (++pos_ == s_.size()) return EndOfInput();
    const char e = s_[pos_];
    if (e == 'u') {
      for (int k = 0; k < 4; ++k) {
        if (++pos_ == s_.size()) return EndOfInput();
        if (!IsHexDigit(s_[pos_])) return Invalid("in \\u hexadecimal character escape");
      }
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      return Invalid("in string escape code");
    }
    ++pos_;
  }
}

Status SyntaxChecker::Number() {
  // Each step needs at least one digit; reaching the end of input first means
  // the number is cut short.
  const auto digits = [this]() -> Status {
    if (AtEnd()) return EndOfInput();
    if (!IsDigit(s_[pos_])) return Invalid("in numeric literal");
    while (!AtEnd() && IsDigit(s_[pos_])) ++pos_;
    return Status::Ok();
  };
  if (s_[pos_] == '-') ++pos_;
  if (!AtEnd() && s_[pos_] == '0') {
    ++pos_;
  } else if (Status st = digits(); !st) {
    return st;
  }
  if (!AtEnd() && s_[pos_] == '.') {
    ++pos_;
    if (Status st = digits(); !st) return st;
  }
  if (!AtEnd() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    ++pos_;
    if (!AtEnd() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (Status st = digits(); !st) return st;
  }
  return Status::Ok();
}

Status SyntaxChecker::Literal(std::string_view word) {
  for (std::size_t k = 1; k < word.size(); ++k) {
    if (++pos_ == s_.size()) return EndOfInput();
    if (s_[pos_] != word[k]) {
      return Invalid("in literal " + std::string(word) + " (expecting '" + word[k] + "')");
    }
  }
  ++pos_;
  return Status::Ok();
}

// The kind of the JSON value that starts with `c`, as type-mismatch messages
// name it.
std::string_view KindName(char c) {
  switch (c) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

// Folds the characters that can match a letter of the three keys: ASCII
// letters, U+017F LATIN SMALL LETTER LONG S and U+212A KELVIN SIGN.
char32_t FoldForKey(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c == 0x017F) return 's';
  if (c == 0x212A) return 'k';
  return c;
}

// True when `key` (UTF-8) equals the ASCII `name` under simple case folding.
bool KeyMatches(std::string_view key, std::string_view name) {
  std::size_t i = 0;
  for (const char n : name) {
    if (i == key.size()) return false;
    const text::Rune r = text::DecodeRune(key, i);
    if (!r.valid || FoldForKey(r.code_point) != FoldForKey(static_cast<unsigned char>(n))) {
      return false;
    }
    i += r.length;
  }
  return i == key.size();
}

// Fills the inventory from text that SyntaxChecker accepted, so it need not
// check the syntax again.
class Filler {
 public:
  explicit Filler(std::string_view s) : s_(s) {}

  Result<Inventory> Run();

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  char Peek() {
    SkipSpace();
    return s_[pos_];
  }
  void Mismatch(std::string_view target) {
    if (!first_mismatch_) {
      first_mismatch_ =
          Error("cannot read " + std::string(KindName(s_[pos_])) + " into " + std::string(target));
    }
  }
  std::vector<winNic> List();
  winNic Record();
  std::string* Field(winNic& nic, std::string_view key, std::string_view* json_key);
  std::string String();
  unsigned Hex4();
  void SkipValue();
  void SkipString();

  std::string_view s_;
  std::size_t pos_ = 0;
  std::optional<Error> first_mismatch_;
};

Result<Inventory> Filler::Run() {
  Inventory inventory;
  switch (Peek()) {
    case 'n':
      break;  // absent inventory
    case '[':
      inventory = List();
      break;
    case '{':  // the query prints a lone adapter without the enclosing array
      inventory.emplace(1, Record());
      break;
    default:
      Mismatch("the adapter list");
  }
  if (first_mismatch_) return *first_mismatch_;
  return inventory;
}

std::vector<winNic> Filler::List() {
  std::vector<winNic> list;
  ++pos_;  // [
  while (Peek() != ']') {
    const char c = s_[pos_];
    if (c == '{') {
      list.push_back(Record());
    } else {
      if (c != 'n') Mismatch("an adapter record");
      list.emplace_back();
      SkipValue();
    }
    if (Peek() == ',') ++pos_;
  }
  ++pos_;  // ]
  return list;
}

winNic Filler::Record() {
  winNic nic;
  ++pos_;  // {
  while (Peek() != '}') {
    const std::string key = String();
    SkipSpace();
    ++pos_;  // :
    std::string_view json_key;
    std::string* field = Field(nic, key, &json_key);
    const char c = Peek();
    if (field == nullptr) {
      SkipValue();  // a member that selects no field
    } else if (c == '"') {
      *field = String();
    } else if (c == 'n') {
      field->clear();
      SkipValue();
    } else {
      Mismatch("the text field " + std::string(json_key));
      SkipValue();
    }
    if (Peek() == ',') ++pos_;
  }
  ++pos_;  // }
  return nic;
}

// The field that `key` selects, or nullptr; sets *json_key to its JSON key.
std::string* Filler::Field(winNic& nic, std::string_view key, std::string_view* json_key) {
  for (auto [name, field] : {std::pair<std::string_view, std::string*>{"Name", &nic.Name},
                             {"InterfaceDescription", &nic.Description},
                             {"MacAddress", &nic.MacAddress}}) {
    if (KeyMatches(key, name)) {
      *json_key = name;
      return field;
    }
  }
  return nullptr;
}

// The escape letters other than u, and the characters they stand for.
constexpr std::string_view kEscapeLetters = "bfnrt\"\\/";
constexpr std::string_view kEscapedChars = "\b\f\n\r\t\"\\/";

unsigned Filler::Hex4() {
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) value = value * 16 + HexValue(s_[pos_++]);
  return value;
}

// Decodes the string at pos_: escapes resolved, a \u surrogate pair joined,
// lone surrogates and bytes that are not valid UTF-8 replaced by U+FFFD.
std::string Filler::String() {
  std::string out;
  ++pos_;  // "
  while (s_[pos_] != '"') {
    if (s_[pos_] != '\\') {
      const text::Rune r = text::DecodeRune(s_, pos_);
      if (r.valid) {
        out.append(s_.substr(pos_, r.length));
      } else {
        text::AppendUtf8(out, text::kReplacementCharacter);
      }
      pos_ += r.length;
      continue;
    }
    const char e = s_[pos_ + 1];
    pos_ += 2;
    if (e != 'u') {
      out.push_back(kEscapedChars[kEscapeLetters.find(e)]);
      continue;
    }
    char32_t cp = Hex4();
    const bool high = cp >= 0xD800 && cp <= 0xDBFF;
    if (high && s_.substr(pos_, 2) == "\\u") {
      const std::size_t after_high = pos_;
      pos_ += 2;
      const unsigned low = Hex4();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        pos_ = after_high;  // not a pair: the second escape stands alone
      }
    }
    text::AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
  }
  ++pos_;  // "
  return out;
}

void Filler::SkipString() {
  ++pos_;
  while (s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
  ++pos_;
}

void Filler::SkipValue() {
  const char c = s_[pos_];
  if (c == '"') {
    SkipString();
  } else if (c == '{' || c == '[') {
    int depth = 0;
    do {
      const char d = s_[pos_];
      if (d == '"') {
        SkipString();
        continue;
      }
      if (d == '{' || d == '[') ++depth;
      if (d == '}' || d == ']') --depth;
      ++pos_;
    } while (depth > 0);
  } else {  // a number or literal runs up to the next delimiter
    while (pos_ < s_.size() && !IsSpace(s_[pos_]) && s_[pos_] != ',' && s_[pos_] != ']' &&
           s_[pos_] != '}') {
      ++pos_;
    }
  }
}

}  // namespace

Result<Inventory> ReadInventory(std::string_view utf8_json) {
  if (Status syntax = SyntaxChecker(utf8_json).Run(); !syntax) return syntax.error();
  return Filler(utf8_json).Run();
}

}  // namespace tallyvane::hostinfo
