// Reads one log line back as JSON, for checking what the logs hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallyvane::web::testing {

struct JsonLine {
  std::vector<std::string> keys;  // member names in order
  std::map<std::string, std::string> strings;
  std::map<std::string, std::int64_t> numbers;
};

// nullopt unless `line` is one JSON object of string and integer members
// followed by one line feed.
std::optional<JsonLine> ParseJsonLine(const std::string& line);

}  // namespace tallyvane::web::testing
