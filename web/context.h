// The context of one request: what the client asked, the answer being
// built, and the services a handler needs (the levelled logger, the HTTP
// error handler).
//
//   Status Hello(Context& ctx) {
//     if (ctx.Header("X-Token").empty()) return HttpError(403);
//     return ctx.Json(200, std::map<std::string, std::string>{{"hello", "world"}});
//   }
//
// The answer is collected here and sent by the transport once the chain has
// returned; "committed" means the status has been decided and the answer
// will go out as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "json/writer.h"
#include "web/middleware.h"
#include "web/target.h"

namespace tallyvane::logs {
class Logger;
}

namespace tallyvane::web {

struct Header {
  std::string_view name;
  std::string_view value;
};

// One request as the transport parsed it. The views point into the
// transport's buffers and stay valid while the request is served.
struct Request {
  std::string_view method;
  std::string_view target;  // as it stood in the request line
  std::span<const Header> headers;
  std::string_view peer_host;  // the peer's address, without port or brackets
};

// The answer's headers and body, kept by a connection from one request to
// the next so that answering a steady stream of requests allocates nothing.
struct AnswerStorage {
  // The first `header_count` are the answer's; the rest keep their capacity.
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t header_count = 0;
  std::string body;
};

class Context {
 public:
  // Builds the answer in `storage`, which it empties first.
  Context(const Request& request, Target target, logs::Logger& logger, AnswerStorage& storage)
      : request_(request), target_(std::move(target)), logger_(logger), answer_(storage) {
    answer_.header_count = 0;
    answer_.body.clear();
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // --- The request.
  std::string_view method() const { return request_.method; }
  std::string_view target() const { return request_.target; }
  // The path the router matches (see Target::path).
  const std::string& path() const { return target_.path; }
  const std::string& query() const { return target_.query; }
  // The host of an absolute target, else the Host header; with any port.
  std::string_view host() const;
  // First occurrence of the request header `name`, matched without regard
  // to letter case; empty when absent.
  std::string_view Header(std::string_view name) const;
  std::optional<std::string> QueryParam(std::string_view name) const;
  std::string_view peer_host() const { return request_.peer_host; }

  logs::Logger& logger() const { return logger_; }

  // --- The answer.
  int status() const { return status_; }
  bool committed() const { return committed_; }
  // Body bytes written so far.
  std::int64_t bytes_out() const { return static_cast<std::int64_t>(answer_.body.size()); }
  std::span<const std::pair<std::string, std::string>> response_headers() const {
    return {answer_.headers.data(), answer_.header_count};
  }
  std::string& body() { return answer_.body; }

  // Replaces every header `name` by one with `value`.
  void SetHeader(std::string_view name, std::string_view value);
  // Adds one more header line; lines of one name keep their order.
  void AddHeader(std::string_view name, std::string_view value);
  // First response header `name` (any letter case); empty when absent.
  std::string_view ResponseHeader(std::string_view name) const;

  // Decides the status. A second call changes nothing.
  void WriteHeader(int status);
  // Appends body bytes, deciding status 200 first when nothing was decided.
  void Write(std::string_view bytes);

  // The JSON answer writer: `value` as JSON (two-space indentation when the
  // query has a parameter "pretty", compact otherwise) and one line feed,
  // with Content-Type application/json unless a type is already set.
  template <class T>
  Status Json(int status, const T& value) {
    PrepareJson(status);
    json::AppendJson(answer_.body, value, HasQueryParam("pretty") ? 2 : 0);
    answer_.body.push_back('\n');
    return Status::Ok();
  }
  // The status alone, without a body.
  Status NoContent(int status);

  // Hands `err` to the HTTP error handler (see http_error.h).
  void HandleError(const Error& err);

  // --- Used by the App: the handler the route lookup chose.
  void set_route(const Handler* route) { route_ = route; }
  Status RunRoute() { return (*route_)(*this); }

 private:
  void PrepareJson(int status);
  bool HasQueryParam(std::string_view name) const;

  Request request_;
  Target target_;
  logs::Logger& logger_;
  const Handler* route_ = nullptr;

  int status_ = 200;
  bool committed_ = false;
  AnswerStorage& answer_;
};

// True when `a` and `b` are equal without regard to ASCII letter case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tallyvane::web
