/*
 * ParseSettings walks the text line by line, looks each name up in kFields and stores the checked
 * value through that field's member pointer. A line number recorded per field catches repeats, and
 * any field still unrecorded at the end is reported as missing. The first error ends the parse,
 * and Reporter prefixes it with the file name and, where it applies, the line. LoadSettings reads
 * at most kMaxFileSize bytes and passes the text to ParseSettings.
 */
#include "encryption/settings.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace tallyvane::encryption {
namespace {

constexpr std::size_t kMaxFileSize = 64 * 1024;

struct Field {
  std::string_view name;
  std::size_t length;
  // The member pointer lets the parse loop store into the matching Settings member without any
  // code for each name.
  std::string Settings::*member;
};

// seen_on is indexed in this order, and the missing-field check reports the first missing field in
// this order.
constexpr std::array<Field, 3> kFields = {{
    {"HostInfoAesKey", 32, &Settings::HostInfoAesKey},
    {"HostInfoNonce", 12, &Settings::HostInfoNonce},
    {"HostInfoAssociatedData", 33, &Settings::HostInfoAssociatedData},
}};

constexpr std::string_view kKnownNames =
    " (known: HostInfoAesKey, HostInfoNonce, HostInfoAssociatedData)";

// Builds the errors of one file. No message ever includes text from a line
// beyond a name that looks like one.
class Reporter {
 public:
  explicit Reporter(std::string_view file_name) : file_(file_name) {}

  Error File(std::string_view what) const {
    return Error("settings file " + file_ + ": " + std::string(what));
  }
  Error Line(std::size_t line, std::string_view what) const {
    return Error("settings file " + file_ + ", line " + std::to_string(line) + ": " +
                 std::string(what));
  }

 private:
  std::string file_;
};

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsNameLike(std::string_view name) {
  // Only short runs of letters, digits, '_', '-' and '.' count as names that may be echoed;
  // anything else might be part of a value.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

const Field* FindField(std::string_view name) {
  for (const Field& field : kFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Explains why `name` is not one of the three, without showing anything that
// does not look like a name (it might be part of a value).
Error UnknownName(const Reporter& report, std::size_t line, std::string_view name) {
  if (line == 1 && name.substr(0, 3) == "\xEF\xBB\xBF") {
    return report.Line(line, "starts with a byte order mark; save the file as plain ASCII");
  }
  // E.g. " HostInfoNonce " trims to a known field; only the trimmed known name is echoed.
  if (FindField(Trim(name)) != nullptr) {
    return report.Line(line, "blanks around the setting name " + std::string(Trim(name)) +
                                 "; write Name=value without blanks");
  }
  if (IsNameLike(name)) {
    return report.Line(line,
                       "unknown setting \"" + std::string(name) + "\"" + std::string(kKnownNames));
  }
  // Names such as ones holding a space or a quote are not shown at all.
  return report.Line(line, "malformed setting name" + std::string(kKnownNames));
}

// Checks the value of `field` without echoing any of it.
std::optional<Error> CheckValue(const Reporter& report, std::size_t line, const Field& field,
                                std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Characters are checked before the length, so a tab or a non-ASCII byte is reported by its
    // 1-based position, never by its value.
    if (c < 0x20 || c > 0x7E) {
      return report.Line(line, std::string(field.name) +
                                   " holds a character that is not printable ASCII at position " +
                                   std::to_string(i + 1));
    }
  }
  if (value.size() != field.length) {
    return report.Line(line, std::string(field.name) + " must be " + std::to_string(field.length) +
                                 " bytes long, not " + std::to_string(value.size()));
  }
  return std::nullopt;
}

}  // namespace

Result<Settings> ParseSettings(std::string_view content, std::string_view file_name) {
  const Reporter report(file_name);
  Settings settings;
  // Zero can mean "not seen" because line numbers start at 1.
  std::array<std::size_t, kFields.size()> seen_on{};  // 0: not seen yet
  std::size_t line_no = 0;
  while (!content.empty()) {
    ++line_no;
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A last line without '\n' yields npos, takes the rest and empties content; a final '\n' also
    // empties it, so no extra empty line is counted.
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // IsBlank runs first, so front() is never called on an empty line; a '#' counts only in the
    // first column.
    if (IsBlank(line) || line.front() == '#') continue;

    // The first '=' splits the line, so a value may itself contain '='.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return report.Line(line_no, "not a Name=value line");
    const std::string_view name = line.substr(0, eq);
    const Field* field = FindField(name);
    if (field == nullptr) return UnknownName(report, line_no, name);
    // The field's offset in kFields gives its seen_on slot.
    std::size_t& seen = seen_on[static_cast<std::size_t>(field - kFields.data())];
    if (seen != 0) {
      return report.Line(line_no, std::string(name) + " is set again (first set on line " +
                                      std::to_string(seen) + ")");
    }
    seen = line_no;
    // The value is not trimmed: blanks around it count toward its length.
    const std::string_view value = line.substr(eq + 1);
    if (auto error = CheckValue(report, line_no, *field, value)) return *std::move(error);
    settings.*(field->member) = std::string(value);
  }
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (seen_on[i] == 0) return report.File(std::string(kFields[i].name) + " is missing");
  }
  return settings;
}

Result<Settings> LoadSettings(const std::string& path) {
  const Reporter report(path);
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return report.File(std::string("cannot open: ") + std::strerror(errno));
  // Asking for one byte beyond the limit shows an oversized file without a separate size query:
  // 65536 bytes are accepted, 65537 are rejected.
  std::string content(kMaxFileSize + 1, '\0');
  const std::size_t got = std::fread(content.data(), 1, content.size(), file.get());
  if (std::ferror(file.get())) return report.File("cannot read");
  if (got > kMaxFileSize) {
    return report.File("larger than " + std::to_string(kMaxFileSize) + " bytes");
  }
  content.resize(got);
  return ParseSettings(content, path);
}

}  // namespace tallyvane::encryption
