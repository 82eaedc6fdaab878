#include "web/serialize.h"

#include <string_view>

#include "web/context.h"
#include "web/http_date.h"
#include "web/http_error.h"

namespace tallyvane::web::detail {
namespace {

bool BodylessStatus(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ");
  // A line break inside a value would start a header of its own.
  for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  out.append("\r\n");
}

void AppendStatusLine(std::string& out, int version, int status) {
  out.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(status));
  std::string_view reason = ReasonPhrase(status);
  out.append(" ").append(reason.empty() ? "status code " + std::to_string(status) : reason);
  out.append("\r\n");
}

}  // namespace

void SerializeAnswer(std::string& out, int version, bool keep_alive, bool head, Context& ctx) {
  out.clear();
  AppendStatusLine(out, version, ctx.status());
  for (const auto& [name, value] : ctx.response_headers()) AppendHeader(out, name, value);
  AppendHeader(out, "Date", CurrentHttpDate());
  bool bodyless = BodylessStatus(ctx.status());
  if (!bodyless) AppendHeader(out, "Content-Length", std::to_string(ctx.body().size()));
  if (!keep_alive) {
    AppendHeader(out, "Connection", "close");
  } else if (version == 10) {
    AppendHeader(out, "Connection", "keep-alive");
  }
  out.append("\r\n");
  if (!bodyless && !head) out.append(ctx.body());
}

void SerializeRefusal(std::string& out, int status) {
  std::string body = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  out.clear();
  AppendStatusLine(out, 11, status);
  AppendHeader(out, "Content-Type", "text/plain; charset=utf-8");
  AppendHeader(out, "Date", CurrentHttpDate());
  AppendHeader(out, "Content-Length", std::to_string(body.size()));
  AppendHeader(out, "Connection", "close");
  out.append("\r\n").append(body);
}

}  // namespace tallyvane::web::detail
