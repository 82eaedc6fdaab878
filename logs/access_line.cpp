#include "logs/access_line.h"

#include "common/hex.h"
#include "json/writer.h"
#include "logs/duration.h"
#include "logs/timestamp.h"

namespace tallyvane::logs {
namespace {

// Hand-written: these members keep `<`, `>`, `&`, U+2028/U+2029 and even
// invalid UTF-8 as they are, which json::AppendQuoted would escape.
void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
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
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kLowerHexDigits[c >> 4]);
          out.push_back(kLowerHexDigits[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void AppendStringMember(std::string& out, std::string_view name, std::string_view value) {
  out.append(",\"").append(name).append("\":");
  AppendString(out, value);
}

void AppendNumberMember(std::string& out, std::string_view name, std::int64_t value) {
  out.append(",\"").append(name).append("\":").append(std::to_string(value));
}

}  // namespace

void AppendAccessLine(std::string& out, const AccessEntry& e) {
  out.append(R"({"time":")");
  AppendTimestamp(out, std::chrono::system_clock::now());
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
