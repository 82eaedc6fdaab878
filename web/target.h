// The request target of a request line, taken apart for routing: the path
// the router matches, the query and, for an absolute target, the host.
//
//   Result<Target> t = ParseTarget("/caf%C3%A9?pretty");
//   t->path   == "/café"      (the routing path, see below)
//   t->query  == "pretty"
//
// Pure logic: bytes in, values or errors out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::web {

struct Target {
  // The path the router matches: the percent-decoded path, except when the
  // path as sent holds an escape that the standard encoding would not
  // produce (%76 for "v", lower-case hex digits, ...); then the path as sent,
  // undecoded, so that /%76ersion stays distinct from /version.
  std::string path;
  std::string query;  // after the first '?', undecoded; empty when none
  std::string host;   // authority of an absolute target; empty otherwise
};

// Fails, for a malformed escape or a target that is neither origin form
// (/path?query), absolute form (scheme://host/path) nor "*".
Result<Target> ParseTarget(std::string_view target);

// Percent-decodes `text`; with plus_is_space, '+' stands for a blank (query
// form). Fails on a '%' not followed by two hexadecimal digits.
Result<std::string> PercentDecode(std::string_view text, bool plus_is_space);

// The standard encoding of a decoded path: letters, digits, "-_.~" and
// "$&+,/:;=@" stay, every other byte becomes %XX with upper-case digits.
std::string EscapePath(std::string_view path);

// The value of the first query parameter called `name` (keys and values
// decoded), or nullopt when there is none.
std::optional<std::string> QueryParam(std::string_view query, std::string_view name);

}  // namespace tallyvane::web
