/*
 * Parses a single log line into JsonLine using Boost.JSON, which its src.hpp include compiles into
 * this file.
 */
#include "json_line.h"

#include <boost/json/src.hpp>

namespace tallyvane::web::testing {

std::optional<JsonLine> ParseJsonLine(const std::string& line) {
  // The trailing line feed is required and cut off before parsing, so "{}\n" yields a JsonLine
  // with no keys.
  if (line.empty() || line.back() != '\n') return std::nullopt;
  boost::system::error_code ec;
  boost::json::value value =
      boost::json::parse(std::string_view(line).substr(0, line.size() - 1), ec);
  if (ec || !value.is_object()) return std::nullopt;
  JsonLine out;
  for (const auto& member : value.as_object()) {
    std::string key(member.key());
    out.keys.push_back(key);
    if (member.value().is_string()) {
      out.strings[key] = std::string(member.value().as_string());
    } else if (member.value().is_int64()) {
      out.numbers[key] = member.value().as_int64();
    } else if (member.value().is_uint64()) {
      out.numbers[key] = static_cast<std::int64_t>(member.value().as_uint64());
    } else {
      // Any other member type, such as bool, null, float, array or object, rejects the whole line.
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace tallyvane::web::testing
