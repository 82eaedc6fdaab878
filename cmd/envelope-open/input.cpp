/*
 * Reads a whole file, or standard input for an empty path or "-", into a string of at most limit
 * bytes.
 */
#include "cmd/envelope-open/input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

namespace tallyvane::envelope_open {
namespace {

Result<std::string> ReadLimited(std::istream& in, const std::string& name, std::size_t limit) {
  std::string content;
  char chunk[64 * 1024];
  // Reading stops once more than limit bytes are held, so at most one chunk past the limit is
  // read, and exactly limit bytes pass. A short last read still has a gcount above zero and is
  // appended.
  while (content.size() <= limit && in.read(chunk, sizeof chunk).gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return Error("cannot read " + name);
  if (content.size() > limit) {
    return Error(name + " is larger than " + std::to_string(limit) + " bytes");
  }
  return content;
}

}  // namespace

Result<std::string> ReadInput(const std::string& path, std::istream& in, std::string_view what,
                              std::size_t limit) {
  if (path.empty() || path == "-") return ReadLimited(in, "standard input", limit);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Error("cannot open " + std::string(what) + " " + path + ": " + std::strerror(errno));
  }
  return ReadLimited(file, std::string(what) + " " + path, limit);
}

}  // namespace tallyvane::envelope_open
