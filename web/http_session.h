// One HTTP/1.x connection, from the first request to the close: read a
// request header, hand the request to the App, write the answer, drain
// the request body, and again. Written over any Asio stream so that the
// same code serves sockets (server.cpp) and in-memory byte streams.
//
// Internal to the web component: it pulls in Beast, so include it only from
// the transport's translation units, never from a header.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/context.h"
#include "web/http_date.h"
#include "web/http_error.h"
#include "web/recover.h"
#include "web/target.h"

namespace tallyvane::web::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

inline constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
inline constexpr std::uint32_t kHeaderLimit = 1 << 20;

inline std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

// Beast's request parser, keeping the request line and header fields in
// one flat buffer of the connection (Beast's own field container caps a
// single value at 64 KiB, well inside the 1 MiB header limit) and throwing
// the body away: handlers never read bodies, but the bytes must leave the
// connection before the next request.
class RequestReader : public http::basic_parser<true> {
 public:
  explicit RequestReader(std::string& storage) : storage_(storage) {
    storage_.clear();
    fields_.clear();
    header_limit(kHeaderLimit);
    body_limit(boost::none);
  }

  std::string_view method() const { return Slice(method_); }
  std::string_view target() const { return Slice(target_); }
  int version() const { return version_; }
  int host_count() const { return host_count_; }
  bool expects_continue() const { return expects_continue_; }

  // The header fields in the order received; valid while the reader lives.
  const std::vector<Header>& headers() {
    headers_.clear();
    for (const auto& [name, value] : fields_) headers_.push_back({Slice(name), Slice(value)});
    return headers_;
  }

 private:
  struct Span {
    std::size_t offset, size;
  };
  Span Keep(beast::string_view s) {
    Span span{storage_.size(), s.size()};
    storage_.append(s.data(), s.size());
    return span;
  }
  std::string_view Slice(Span s) const {
    return std::string_view(storage_).substr(s.offset, s.size);
  }

  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, beast::error_code& ec) override {
    ec = {};
    method_ = Keep(method);
    target_ = Keep(target);
    version_ = version;
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override { ec = {}; }
  void on_field_impl(http::field field, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override {
    ec = {};
    if (field == http::field::host) ++host_count_;
    if (field == http::field::expect && beast::iequals(value, "100-continue")) {
      expects_continue_ = true;
    }
    Span n = Keep(name);
    fields_.push_back({n, Keep(value)});
  }
  void on_header_impl(beast::error_code& ec) override { ec = {}; }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code& ec) override {
    ec = {};
  }
  std::size_t on_body_impl(beast::string_view body, beast::error_code& ec) override {
    ec = {};
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code& ec) override {
    ec = {};
  }
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                 beast::error_code& ec) override {
    ec = {};
    return body.size();
  }
  void on_finish_impl(beast::error_code& ec) override { ec = {}; }

  std::string& storage_;
  std::vector<std::pair<Span, Span>> fields_;
  std::vector<Header> headers_;
  Span method_{0, 0}, target_{0, 0};
  int version_ = 11;
  int host_count_ = 0;
  bool expects_continue_ = false;
};

inline bool BodylessStatus(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

inline void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ");
  // A line break inside a value would start a header of its own.
  for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  out.append("\r\n");
}

inline void AppendStatusLine(std::string& out, int version, int status) {
  out.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(status));
  std::string_view reason = ReasonPhrase(status);
  out.append(" ").append(reason.empty() ? "status code " + std::to_string(status) : reason);
  out.append("\r\n");
}

// The answer bytes, written here rather than through Beast's message types
// so that the header lines are exactly the handler's plus Date,
// Content-Length and, where the connection's fate needs saying, Connection.
inline void SerializeAnswer(std::string& out, int version, bool keep_alive, bool head,
                            Context& ctx) {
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
  // A HEAD answer announces the length but carries no body.
  if (!bodyless && !head) out.append(ctx.body());
}

// A plain-text answer of the transport itself (400, 431, 505), after which
// the connection closes.
inline void SerializeRefusal(std::string& out, int status) {
  std::string body = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  out.clear();
  AppendStatusLine(out, 11, status);
  AppendHeader(out, "Content-Type", "text/plain; charset=utf-8");
  AppendHeader(out, "Date", CurrentHttpDate());
  AppendHeader(out, "Content-Length", std::to_string(body.size()));
  AppendHeader(out, "Connection", "close");
  out.append("\r\n").append(body);
}

// The status refusing a request whose header failed to parse, 0 when the
// connection just ended (between requests or inside one).
inline int RefusalStatus(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::bad_version) return 505;
  bool parse_error = ec.category() == http::make_error_code(http::error::bad_target).category();
  if (!parse_error || ec == http::error::end_of_stream || ec == http::error::partial_message) {
    return 0;
  }
  return 400;
}

// Serves requests on `stream` until the peer closes, an error occurs, or an
// answer ends the connection. `close(stream, after_refusal)` ends the
// connection; after a refusal it may linger so that the peer reads it.
template <class Stream, class CloseFn>
net::awaitable<void> ServeConnection(Stream& stream, std::string peer_host, App& app,
                                     CloseFn close) {
  beast::flat_buffer buffer;
  std::string storage;  // request line and fields of the current request
  std::string out;      // the answer being written
  for (;;) {
    RequestReader reader(storage);
    auto [read_error, read_bytes] =
        co_await http::async_read_header(stream, buffer, reader, kNoThrow);
    int refusal = read_error ? RefusalStatus(read_error) : 0;
    if (read_error && refusal == 0) break;
    Result<Target> target = read_error ? Result<Target>(Error("")) : ParseTarget(reader.target());
    if (!read_error && !target) refusal = 400;
    // HTTP/1.1 asks for exactly one Host header; HTTP/1.0 for at most one.
    if (!read_error &&
        (reader.host_count() > 1 || (reader.version() == 11 && reader.host_count() == 0))) {
      refusal = 400;
    }
    if (refusal != 0) {
      SerializeRefusal(out, refusal);
      co_await net::async_write(stream, net::buffer(out), kNoThrow);
      co_await close(stream, true);
      co_return;
    }

    bool keep_alive = reader.keep_alive();
    bool answered = true;
    try {
      Request request{reader.method(), reader.target(), reader.headers(), peer_host};
      Context ctx(request, std::move(*target), app.logger());
      app.Serve(ctx);
      SerializeAnswer(out, reader.version(), keep_alive, reader.method() == "HEAD", ctx);
    } catch (...) {
      app.diagnostics().Print("fault serving " + peer_host + ": " +
                              DescribeException(std::current_exception()));
      answered = false;
    }
    if (!answered) break;
    auto [write_error, written] = co_await net::async_write(stream, net::buffer(out), kNoThrow);
    if (write_error || !keep_alive) break;

    if (!reader.is_done()) {
      // A client waiting for "100 Continue" will not send its body now.
      if (reader.expects_continue()) break;
      auto [drain_error, drained] = co_await http::async_read(stream, buffer, reader, kNoThrow);
      if (drain_error) break;
    }
  }
  co_await close(stream, false);
}

}  // namespace tallyvane::web::detail
