/*
 * Tests the JSON output. AppendQuoted is checked against its exact escaping rules, and ToJson is
 * checked in compact form and with an indent width. The test-local Record is written through its
 * own WriteJson overload, which ToJson uses when given a Record, alone, nested in a vector or
 * inside std::optional. std::map and std::vector cover the container cases.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallyvane::json {
namespace {

std::string Quoted(std::string_view s) {
  std::string out;
  AppendQuoted(out, s);
  return out;
}

TEST(JsonQuoting, EscapesExactlyTheFixedSet) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"<a href=x>&amp;", R"("\u003ca href=x\u003e\u0026amp;")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe3\x81\x82 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe3\x81\x82 \xf0\x9f\x98\x80\""},
      // Each byte outside valid UTF-8 becomes one replacement escape.
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xc3", R"("\ufffd")"},
      {"\xe3\x81", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.in), c.want) << c.in;
}

struct Record {
  std::optional<std::vector<std::string>> list;
  std::string name;
};

// Keys are written in this fixed order. WriteJson on the optional vector gives null when it is
// empty and an array otherwise.
void WriteJson(Writer& w, const Record& r) {
  w.BeginObject();
  w.Key("list");
  WriteJson(w, r.list);
  w.Key("name");
  w.String(r.name);
  w.EndObject();
}

TEST(JsonWriter, CompactForm) {
  EXPECT_EQ(ToJson(Record{{{"a", "b"}}, "n"}), R"({"list":["a","b"],"name":"n"})");
  EXPECT_EQ(ToJson(Record{std::nullopt, ""}), R"({"list":null,"name":""})");
  EXPECT_EQ(ToJson(Record{std::vector<std::string>{}, "x"}), R"({"list":[],"name":"x"})");
  // Members follow the map's sorted key order, so "commit_hash" precedes "version" whatever the
  // initializer order.
  EXPECT_EQ(ToJson(std::map<std::string, std::string>{{"version", "1"}, {"commit_hash", "c"}}),
            R"({"commit_hash":"c","version":"1"})");
  EXPECT_EQ(ToJson(std::optional<Record>{}), "null");
}

TEST(JsonWriter, IndentedForm) {
  // With width 4 each nesting level adds four spaces and keys are followed by ": ". An empty list
  // stays "[]" on one line, as do an empty top-level vector and map.
  EXPECT_EQ(ToJson(std::vector<Record>{{{{"a"}}, "n"}, {std::vector<std::string>{}, "m"}}, 4),
            "[\n"
            "    {\n"
            "        \"list\": [\n"
            "            \"a\"\n"
            "        ],\n"
            "        \"name\": \"n\"\n"
            "    },\n"
            "    {\n"
            "        \"list\": [],\n"
            "        \"name\": \"m\"\n"
            "    }\n"
            "]");
  EXPECT_EQ(ToJson(std::vector<Record>{}, 4), "[]");
  EXPECT_EQ(ToJson(std::map<std::string, std::string>{}, 2), "{}");
  EXPECT_EQ(ToJson(std::map<std::string, std::string>{{"k", "v"}}, 2), "{\n  \"k\": \"v\"\n}");
}

}  // namespace
}  // namespace tallyvane::json
