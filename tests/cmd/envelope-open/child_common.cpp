/*
 * Reads and writes whole files in binary mode, so line ends pass through unchanged; a file that
 * cannot be opened reads as empty.
 */
#include <fstream>
#include <sstream>

#include "child.h"

namespace tallyvane::testing {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace tallyvane::testing
