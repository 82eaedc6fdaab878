/*
 * Tests ReadInventory, the JSON reader behind the adapter inventory, with literal input. It
 * accepts an array of adapter objects, one bare object, or null for no inventory; matches Name,
 * InterfaceDescription and MacAddress regardless of case and ignores other keys; decodes escapes
 * and replaces bad UTF-16 or UTF-8 with U+FFFD; and reports syntax errors before type errors. The
 * equality and printing functions let gtest compare and show winNic records, and ReadList and
 * ExpectErrors turn each input into a list or an error message to check.
 */
#include "hostinfo/inventory_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyvane::hostinfo {

// Declared in the hostinfo namespace so argument-dependent lookup finds it for EXPECT_EQ on winNic
// and on vectors of them.
bool operator==(const winNic& a, const winNic& b) {
  return a.Name == b.Name && a.Description == b.Description && a.MacAddress == b.MacAddress;
}

// gtest calls PrintTo to show a winNic in failure messages.
void PrintTo(const winNic& nic, std::ostream* os) {
  *os << "{" << nic.Name << " | " << nic.Description << " | " << nic.MacAddress << "}";
}

namespace {

using List = std::vector<winNic>;

// Records a failure and returns an empty list on an error or a null inventory, so the caller's
// comparison fails instead of dereferencing an empty optional.
List ReadList(std::string_view json) {
  Result<Inventory> inv = ReadInventory(json);
  EXPECT_TRUE(inv.ok()) << json << ": " << (inv.ok() ? "" : inv.error().message());
  if (!inv.ok() || !inv->has_value()) {
    ADD_FAILURE() << json << ": no inventory";
    return {};
  }
  return **inv;
}

// An empty array is a present but empty inventory, whereas null, with any surrounding whitespace,
// is no inventory at all.
TEST(ReadInventory, EmptyArrayIsEmptyAndNullIsAbsent) {
  Result<Inventory> empty = ReadInventory(" [ ] ");
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());

  for (const char* json : {"null", "\r\n\t null \n"}) {
    Result<Inventory> absent = ReadInventory(json);
    ASSERT_TRUE(absent.ok()) << json;
    EXPECT_FALSE(absent->has_value()) << json;
  }
}

// A null element becomes an all-empty record in its place; unknown keys and nested values are
// skipped, including a "]}" inside a string.
TEST(ReadInventory, ReadsRecordsInOrder) {
  const char* json = R"([
    {"Name": "Ethernet", "InterfaceDescription": "Intel(R) Ethernet",
     "MacAddress": "00-1A-2B-3C-4D-5E"},
    null,
    {"name": "vEthernet", "INTERFACEDESCRIPTION": "Hyper-V", "macaddress": "00-15-5D-00-00-01",
     "Status": "Up", "Extra": {"a": [1, {"b": "]}"}], "c": true}}
  ])";
  EXPECT_EQ(ReadList(json), (List{{"Ethernet", "Intel(R) Ethernet", "00-1A-2B-3C-4D-5E"},
                                  {},
                                  {"vEthernet", "Hyper-V", "00-15-5D-00-00-01"}}));
}

TEST(ReadInventory, SingleObjectIsAnInventoryOfOne) {
  // The adapter query prints a lone adapter without the enclosing array.
  EXPECT_EQ(ReadList(R"({"Name":"Ethernet","InterfaceDescription":"NIC","MacAddress":"00-1A"})"),
            (List{{"Ethernet", "NIC", "00-1A"}}));
  // An empty object is one record with every field empty.
  EXPECT_EQ(ReadList("{}"), (List{{}}));
}

TEST(ReadInventory, MatchesKeysAndFillsFields) {
  const struct {
    const char* name;
    const char* json;
    winNic want;
  } cases[] = {
      {"null leaves a field empty", R"([{"Name":"a","MacAddress":null}])", {"a", "", ""}},
      {"last duplicate wins", R"([{"Name":"a","NAME":"b","nAmE":"c"}])", {"c", "", ""}},
      {"a later null empties the field", R"([{"Name":"a","name":null}])", {}},
      {"long s folds to s", "[{\"MacAddre\xC5\xBF\\u017F\":\"m\"}]", {"", "", "m"}},
      {"escaped key", R"([{"N\u0061me":"n"}])", {"n", "", ""}},
      {"accented key selects nothing", "[{\"N\xC3\xA0me\":\"n\",\"Name \":\"x\"}]", {}},
      {"escapes", R"([{"Name":"\"\\\/\b\f\n\r\t"}])", {"\"\\/\b\f\n\r\t", "", ""}},
      {"bmp escape and raw utf-8",
       "[{\"Name\":\"\\u3042\xE3\x81\x84\"}]",
       {"\xE3\x81\x82\xE3\x81\x84", "", ""}},
      {"surrogate pair", R"([{"Name":"\ud83d\ude00"}])", {"\xF0\x9F\x98\x80", "", ""}},
      {"lone high surrogate",
       R"([{"Name":"\ud800x\ud800\u0041"}])",
       {"\xEF\xBF\xBDx\xEF\xBF\xBD"
        "A",
        "", ""}},
      {"lone low surrogate", R"([{"Name":"\udc00"}])", {"\xEF\xBF\xBD", "", ""}},
      {"invalid utf-8 becomes U+FFFD",
       "[{\"Name\":\"a\xFF\xC3\"}]",
       {"a\xEF\xBF\xBD\xEF\xBF\xBD", "", ""}},
  };
  // Key case is ignored and the last matching key wins, even when its value is null; the two long
  // s letters, one raw and one escaped, fold to s so the key matches MacAddress; an accented
  // letter or a trailing blank matches nothing; a lone surrogate becomes one U+FFFD and the next
  // character is kept; each invalid UTF-8 byte, including a cut-off sequence, becomes U+FFFD.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadList(c.json), List{c.want}) << c.name;
  }
}

struct ErrorCase {
  std::string json;
  const char* message;
};

// Continues after an input that reads without error, so every case in the list is checked.
void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    Result<Inventory> inv = ReadInventory(c.json);
    if (inv.ok()) {
      ADD_FAILURE() << c.json << ": read without error";
      continue;
    }
    EXPECT_EQ(inv.error().message(), c.message) << c.json;
  }
}

// Input ending inside any value gives the same end-of-input message. A complete first value
// followed by more text is reported after the top-level value, which is why "01" fails at '1'. The
// offending character is shown as an escape when it is a control, a BOM or an invalid byte, and as
// itself otherwise.
TEST(ReadInventory, ReportsSyntaxErrors) {
  ExpectErrors({
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {"[{\"Name\":\"a\"}", "unexpected end of JSON input"},
      {"[{\"Name\"", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"\"\\u12", "unexpected end of JSON input"},
      {"[1.", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"[]x", "invalid character 'x' after top-level value"},
      {"[] []", "invalid character '[' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"'a'", R"(invalid character '\'' looking for beginning of value)"},
      {"\xEF\xBB\xBF[]", R"(invalid character '\ufeff' looking for beginning of value)"},
      {"[\xFF]", R"(invalid character '\xff' looking for beginning of value)"},
      {"[\xE3\x81\x82]", "invalid character '\xE3\x81\x82' looking for beginning of value"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[\"a\nb\"]", R"(invalid character '\n' in string literal)"},
      {std::string("[\"\0\"]", 5), R"(invalid character '\x00' in string literal)"},
      {"[\"\\q\"]", "invalid character 'q' in string escape code"},
      {"[\"\\u12G4\"]", R"(invalid character 'G' in \u hexadecimal character escape)"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e", "invalid character 'e' in numeric literal"},
      {"[1e+]", "invalid character ']' in numeric literal"},
      {"[tx]", "invalid character 'x' in literal true (expecting 'r')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      // The syntax is checked in full before any type is looked at.
      {"[5, x]", "invalid character 'x' looking for beginning of value"},
  });
}

// Type errors name where the value was wanted: the whole list, one record, or a field in its
// canonical spelling even when the key was lowercase. Only the first in document order is
// reported, so Name:1 wins over the later string and array.
TEST(ReadInventory, ReportsTheFirstTypeMismatch) {
  ExpectErrors({
      {"\"text\"", "cannot read string into the adapter list"},
      {"12", "cannot read number into the adapter list"},
      {"true", "cannot read bool into the adapter list"},
      {"[{\"Name\":\"a\"}, 5]", "cannot read number into an adapter record"},
      {"[[]]", "cannot read array into an adapter record"},
      {"[{\"MacAddress\":5}]", "cannot read number into the text field MacAddress"},
      {"[{\"interfacedescription\":{}}]",
       "cannot read object into the text field InterfaceDescription"},
      {"{\"Name\":false}", "cannot read bool into the text field Name"},
      {"[{\"Name\":1}, \"x\", {\"MacAddress\":[]}]", "cannot read number into the text field Name"},
  });
}

// 200000 opening brackets without closers give end of input; with them, the type error for the
// first inner array is reported, and neither input may exhaust the stack.
TEST(ReadInventory, DeepNestingNeedsNoDeepStack) {
  const std::string open(200000, '[');
  ExpectErrors({
      {open, "unexpected end of JSON input"},
      {open + std::string(open.size(), ']'), "cannot read array into an adapter record"},
  });
}

}  // namespace
}  // namespace tallyvane::hostinfo
