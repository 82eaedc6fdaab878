// The pure parts of the framework: request targets, error texts, dates.
#include "web/target.h"

#include <gtest/gtest.h>

#include <chrono>

#include "web/http_date.h"
#include "web/http_error.h"

namespace tallyvane::web {
namespace {

// Only upper-case escapes are decoded, and only for bytes other than a slash and the characters
// that never need escaping. So %20 and %C3%A9 decode while %76, %2F and lower-case hex stay as
// written.
TEST(Target, RoutingPathKeepsNonStandardEscapes) {
  struct Case {
    std::string target, path, query, host;
  };
  const Case cases[] = {
      {"/version", "/version", "", ""},
      {"/version?pretty&x=1", "/version", "pretty&x=1", ""},
      {"/%76ersion", "/%76ersion", "", ""},    // %76 is "v", never escaped
      {"/caf%C3%A9", "/caf\xc3\xa9", "", ""},  // the standard form decodes
      {"/caf%c3%a9", "/caf%c3%a9", "", ""},    // lower-case hex is not standard
      {"/a%20b", "/a b", "", ""},
      {"/a%2Fb", "/a%2Fb", "", ""},  // an escaped slash stays a byte
      {"/a!b", "/a!b", "", ""},
      {"http://h.example:8080/version?q", "/version", "q", "h.example:8080"},
      {"http://h.example", "/", "", "h.example"},
      {"*", "*", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Result<Target> t = ParseTarget(c.target);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->path, c.path);
    EXPECT_EQ(t->query, c.query);
    EXPECT_EQ(t->host, c.host);
  }
  // Rejected: non-hex or cut-off escapes, a path without a leading slash, and an absolute form
  // without a scheme.
  for (const char* bad : {"/%zz", "/a%2", "/%", "version", "://x/"}) {
    EXPECT_FALSE(ParseTarget(bad).ok()) << bad;
  }
}

// Keys and values are decoded (+ as space, %21 as !) before matching. Only whole keys match and
// the first wins. A key without = or with an empty value yields "", and an absent key yields
// nullopt.
TEST(Target, QueryParamFindsTheFirstDecodedKey) {
  EXPECT_EQ(QueryParam("pretty", "pretty"), "");
  EXPECT_EQ(QueryParam("a=1&pretty=", "pretty"), "");
  EXPECT_EQ(QueryParam("pre%74ty=yes&pretty=no", "pretty"), "yes");
  EXPECT_EQ(QueryParam("x=a+b%21", "x"), "a b!");
  EXPECT_EQ(QueryParam("prettyx=1&xpretty", "pretty"), std::nullopt);
  EXPECT_EQ(QueryParam("", "pretty"), std::nullopt);
}

// The message names the code and its standard reason, and for a wrapped error also the inner
// message, which stays reachable through inner().
TEST(HttpErrorText, NamesCodeReasonAndInnerError) {
  Error plain = HttpError(404);
  EXPECT_EQ(plain.message(), "code=404, message=Not Found");
  EXPECT_EQ(plain.status(), 404);
  Error wrapped = HttpError(500, Error("seal failed"));
  EXPECT_EQ(wrapped.message(), "code=500, message=Internal Server Error, internal=seal failed");
  EXPECT_EQ(wrapped.status(), 500);
  ASSERT_NE(wrapped.inner(), nullptr);
  EXPECT_EQ(wrapped.inner()->message(), "seal failed");
}

TEST(HttpDate, FormatsImfFixdate) {
  using namespace std::chrono;
  EXPECT_EQ(HttpDate(sys_days(year(1994) / 11 / 6) + 8h + 49min + 37s),
            "Sun, 06 Nov 1994 08:49:37 GMT");
  // The 999 ms are dropped, not rounded, so 23:59:59.999 stays on 29 February instead of rolling
  // over to 1 March.
  EXPECT_EQ(HttpDate(sys_days(year(2024) / 2 / 29) + 23h + 59min + 59s + 999ms),
            "Thu, 29 Feb 2024 23:59:59 GMT");
}

}  // namespace
}  // namespace tallyvane::web
