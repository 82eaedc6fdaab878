/*
 * Builds the raw bytes of an HTTP/1.x answer into a reused string: the status line, the handler's
 * headers with line breaks flattened, then Date, Content-Length and Connection as needed, a blank
 * line and the body. SerializeRefusal builds a closing plain-text answer the same way.
 */
#include "web/serialize.h"

#include <charconv>
#include <cstdint>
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
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\r' && value[i] != '\n') continue;
    // Each CR or LF becomes one space, so a value "a\r\nb" is written as "a  b" on a single line.
    out.append(value.substr(run_start, i - run_start)).push_back(' ');
    run_start = i + 1;
  }
  out.append(value.substr(run_start)).append("\r\n");
}

void AppendNumber(std::string& out, std::int64_t n) {
  // 24 chars hold any int64: its longest form, the minimum with its sign, is 20 chars.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendStatusLine(std::string& out, int version, int status) {
  out.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
  AppendNumber(out, status);
  std::string_view reason = ReasonPhrase(status);
  out.push_back(' ');
  // Where ReasonPhrase has no text for a status, the line reads like "HTTP/1.1 599 status code
  // 599".
  if (reason.empty()) {
    out.append("status code ");
    AppendNumber(out, status);
  } else {
    out.append(reason);
  }
  out.append("\r\n");
}

}  // namespace

void SerializeAnswer(std::string& out, int version, bool keep_alive, bool head, Context& ctx) {
  out.clear();
  AppendStatusLine(out, version, ctx.status());
  for (const auto& [name, value] : ctx.response_headers()) AppendHeader(out, name, value);
  AppendHeader(out, "Date", CurrentHttpDate());
  bool bodyless = BodylessStatus(ctx.status());
  if (!bodyless) {
    out.append("Content-Length: ");
    AppendNumber(out, static_cast<std::int64_t>(ctx.body().size()));
    out.append("\r\n");
  }
  // HTTP/1.1 keeps the connection by default, so only a 1.0 request needs keep-alive said.
  if (!keep_alive) {
    AppendHeader(out, "Connection", "close");
  } else if (version == 10) {
    AppendHeader(out, "Connection", "keep-alive");
  }
  out.append("\r\n");
  // A HEAD answer keeps the Content-Length written above but carries no body.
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
