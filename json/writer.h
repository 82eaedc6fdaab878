// The program's JSON writer: compact or indented JSON with the one string
// escaping every JSON text of the program uses.
//
//   std::string out;
//   json::Writer w(out, /*indent=*/4);
//   w.BeginObject();
//   w.Key("uuid");
//   w.String(uuid);
//   w.EndObject();
//
// Records serialise through an overload `void WriteJson(json::Writer&, const
// T&)` found by argument-dependent lookup; ToJson(value, indent) drives it.
// Neither form ends with a line feed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane::json {

// Appends `text` as a quoted JSON string: `"` and `\` behind a backslash;
// \n, \r and \t; other characters below U+0020, `<`, `>`, `&`, U+2028 and
// U+2029 as \u and four lower-case hex digits; each byte that is not part
// of valid UTF-8 as \ufffd; everything else as its UTF-8 bytes.
void AppendQuoted(std::string& out, std::string_view text);

class Writer {
 public:
  // indent == 0 writes compact JSON; otherwise each member and element
  // stands on its own line, indented by `indent` spaces per level.
  explicit Writer(std::string& out, int indent = 0) : out_(out), indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // Starts an object member; the next call writes its value.
  void Key(std::string_view key);
  void String(std::string_view value);
  void Int(std::int64_t value);
  void Bool(bool value);
  void Null();

 private:
  void BeginValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine(std::size_t depth);
  // Marks the innermost open level as holding an item; returns whether it
  // held one before.
  bool TakeItem();

  std::string& out_;
  int indent_;
  std::size_t depth_ = 0;  // open objects and arrays
  // Whether each open level holds an item yet: a bit per level for the
  // first 64, deeper ones in `deeper_`, so that shallow JSON is written
  // without allocating.
  std::uint64_t has_items_ = 0;
  std::vector<bool> deeper_;
  bool after_key_ = false;
};

inline void WriteJson(Writer& w, std::string_view s) { w.String(s); }
inline void WriteJson(Writer& w, const std::string& s) { w.String(s); }
inline void WriteJson(Writer& w, const char* s) { w.String(s); }

template <class T>
void WriteJson(Writer& w, const std::vector<T>& list) {
  w.BeginArray();
  for (const T& item : list) WriteJson(w, item);
  w.EndArray();
}

// An absent value is written as null.
template <class T>
void WriteJson(Writer& w, const std::optional<T>& value) {
  if (value) {
    WriteJson(w, *value);
  } else {
    w.Null();
  }
}

// Map members come in sorted key order, as std::map keeps them.
template <class V>
void WriteJson(Writer& w, const std::map<std::string, V>& map) {
  w.BeginObject();
  for (const auto& [key, value] : map) {
    w.Key(key);
    WriteJson(w, value);
  }
  w.EndObject();
}

// Appends the JSON text of `value` to `out`.
template <class T>
void AppendJson(std::string& out, const T& value, int indent = 0) {
  Writer w(out, indent);
  WriteJson(w, value);
}

// The JSON text of `value`: compact when indent is 0.
template <class T>
std::string ToJson(const T& value, int indent = 0) {
  std::string out;
  AppendJson(out, value, indent);
  return out;
}

}  // namespace tallyvane::json
