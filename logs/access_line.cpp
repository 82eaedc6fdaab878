#include "logs/access_line.h"

#include <charconv>

#include "common/hex.h"
#include "json/writer.h"
#include "logs/duration.h"
#include "logs/local_offset.h"
#include "logs/timestamp.h"

namespace tallyvane::logs {
namespace {

// Appends the escape of `c`: a quote, a backslash or a control character.
void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    default:
      out.append("\\u00");
      out.push_back(kLowerHexDigits[c >> 4]);
      out.push_back(kLowerHexDigits[c & 0xF]);
  }
}

// Hand-written: these members keep `<`, `>`, `&`, U+2028/U+2029 and even
// invalid UTF-8 as they are, which json::AppendQuoted would escape. Plain
// bytes are copied in runs.
void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run_start, i - run_start));
    AppendEscape(out, c);
    run_start = i + 1;
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

// The local time offset at `now`. The C library's look-up takes a
// process-wide lock, and the offset is the same for a whole second, so
// each thread looks it up once a second.
std::chrono::seconds OffsetAt(std::chrono::system_clock::time_point now) {
  thread_local std::chrono::sys_seconds looked_up_for{};
  thread_local std::chrono::seconds offset{};
  thread_local bool known = false;
  const auto second = std::chrono::floor<std::chrono::seconds>(now);
  if (!known || second != looked_up_for) {
    offset = LocalOffset(now);
    looked_up_for = second;
    known = true;
  }
  return offset;
}

void AppendStringMember(std::string& out, std::string_view name, std::string_view value) {
  out.append(",\"").append(name).append("\":");
  AppendString(out, value);
}

void AppendNumberMember(std::string& out, std::string_view name, std::int64_t value) {
  out.append(",\"").append(name).append("\":");
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void AppendAccessLine(std::string& out, const AccessEntry& e) {
  out.append(R"({"time":")");
  const auto now = std::chrono::system_clock::now();
  AppendTimestamp(out, now, OffsetAt(now));
  out.push_back('"');
  AppendStringMember(out, "id", e.id);
  AppendStringMember(out, "remote_ip", e.remote_ip);
  AppendStringMember(out, "host", e.host);
  AppendStringMember(out, "method", e.method);
  AppendStringMember(out, "uri", e.uri);
  AppendStringMember(out, "user_agent", e.user_agent);
  AppendNumberMember(out, "status", e.status);
  out.append(R"(,"error":)");
  json::AppendQuoted(out, e.error);
  AppendNumberMember(out, "latency", e.latency.count());
  out.append(R"(,"latency_human":")");
  AppendDuration(out, e.latency);  // plain ASCII and U+00B5: nothing to escape
  out.push_back('"');
  AppendNumberMember(out, "bytes_in", e.bytes_in);
  AppendNumberMember(out, "bytes_out", e.bytes_out);
  out.append("}\n");
}

std::string_view ClientAddress(std::string_view x_forwarded_for, std::string_view x_real_ip,
                               std::string_view peer_host) {
  if (!x_forwarded_for.empty()) {
    const std::size_t cut = x_forwarded_for.find_first_of(", ");
    // A separator in the first place gives no address before it: keep the value whole.
    if (cut != std::string_view::npos && cut > 0) return x_forwarded_for.substr(0, cut);
    return x_forwarded_for;
  }
  if (!x_real_ip.empty()) return x_real_ip;
  return peer_host;
}

}  // namespace tallyvane::logs
