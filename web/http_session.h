// One HTTP/1.x connection, from the first request to the close: read a
// request header, hand the request to the App, write the answer, drain
// the request body, and again. Written over any Asio stream so that the
// same code serves sockets (server.cpp) and in-memory byte streams.
//
// Every byte a connection holds is bounded: the header by kHeaderLimit, a
// chunk-size line by kChunkLineLimit, the trailer section by kHeaderLimit;
// an unread body is read and dropped up to kUnreadBodyLimit, and the
// connection ends when more is left. Between requests it keeps at most
// kKeptCapacity of buffer, whatever the requests before needed.
//
// Internal to the web component: it pulls in Beast, so include it only from
// the transport's translation units, never from a header.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
// GCC 12 under the sanitizers takes the empty boost::optional that the
// parser returns for a body without Content-Length for an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/beast/http/basic_parser.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <boost/beast/http/error.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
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
// The request line and header fields; also the trailer section of a
// chunked body.
inline constexpr std::uint32_t kHeaderLimit = 1 << 20;
// One chunk-size line of a chunked body: the size and its extensions.
inline constexpr std::size_t kChunkLineLimit = 4 << 10;
// The rest of a body that no handler reads, read and dropped after the
// answer so that the connection can carry the next request. A longer rest
// ends the connection instead.
inline constexpr std::uint64_t kUnreadBodyLimit = 512 << 10;
// Buffer capacity a connection keeps from one request to the next.
inline constexpr std::size_t kKeptCapacity = 64 << 10;
// Bytes asked of the stream per read at most.
inline constexpr std::size_t kReadSize = 64 << 10;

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
    if (is_header_done()) {
      // A trailer field: nobody reads it, but together they stay in bounds.
      trailer_size_ += name.size() + value.size() + 4;
      if (trailer_size_ > kHeaderLimit) ec = http::error::header_limit;
      return;
    }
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
  void on_chunk_header_impl(std::uint64_t, beast::string_view extensions,
                            beast::error_code& ec) override {
    ec = {};
    if (extensions.size() > kChunkLineLimit) ec = http::error::bad_chunk_extension;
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
  std::uint64_t trailer_size_ = 0;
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

// Whether reading ended because the peer closed its side or the stream
// failed, rather than on bytes that break the protocol or a limit.
inline bool PeerEnded(const beast::error_code& ec) {
  bool parse_error = ec.category() == http::make_error_code(http::error::bad_target).category();
  return !parse_error || ec == http::error::end_of_stream || ec == http::error::partial_message;
}

// The status refusing a request whose header failed to parse, 0 when the
// connection just ended (between requests or inside one).
inline int RefusalStatus(const beast::error_code& ec) {
  if (PeerEnded(ec)) return 0;
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::bad_version) return 505;
  return 400;
}

// Whether `held`, the bytes of a chunked body that the parser keeps while
// it waits for more, has outgrown its limit: a chunk-size line
// (kChunkLineLimit) or, once the last chunk's line is whole, the trailer
// section (kHeaderLimit). The parser holds nothing else back: it hands on
// body bytes as they come.
inline bool ChunkFramingTooLong(std::string_view held) {
  // The line break that ends the previous chunk's data waits with the line.
  if (held.starts_with("\r\n")) held.remove_prefix(2);
  std::size_t line_end = held.substr(0, kChunkLineLimit + 2).find("\r\n");
  if (line_end == std::string_view::npos) return held.size() > kChunkLineLimit;
  return held.size() - line_end - 2 > kHeaderLimit;
}

// Whether the connection can take another request once this one is
// answered: what is left of the body must come, and be short enough to
// read and drop.
inline bool RestOfBodyReadable(const RequestReader& reader) {
  if (reader.is_done()) return true;
  // A client waiting for "100 Continue" will not send its body now, and
  // its next request must not be taken for it.
  if (reader.expects_continue()) return false;
  boost::optional<std::uint64_t> rest = reader.content_length_remaining();
  return !rest || *rest <= kUnreadBodyLimit;  // a chunked body's length shows while draining
}

// Lets go of the capacity a large request left behind, so that an idle
// connection holds little.
inline void GiveBackSpareCapacity(beast::flat_buffer& buffer, std::string& storage,
                                  std::string& out) {
  if (buffer.capacity() > kKeptCapacity) buffer.shrink_to_fit();
  if (storage.capacity() > kKeptCapacity) std::string().swap(storage);
  if (out.capacity() > kKeptCapacity) std::string().swap(out);
}

enum class ReadUntil { kHeader, kMessage };

// Reads from `stream` and parses until the request's header, or the whole
// request, is in; returns what stopped it short. Bytes the parser has not
// taken stay in `buffer` for the next request. The parser runs here, in
// the connection's task, so that whatever it throws ends this task alone.
// Reading the rest of a message is bounded by kUnreadBodyLimit and the
// limits of ChunkFramingTooLong.
template <class Stream>
net::awaitable<beast::error_code> ReadRequest(Stream& stream, beast::flat_buffer& buffer,
                                              RequestReader& reader, ReadUntil until) {
  auto reached = [&] {
    return until == ReadUntil::kHeader ? reader.is_header_done() : reader.is_done();
  };
  // Past the header, parse whatever is buffered in one go.
  reader.eager(until == ReadUntil::kMessage);
  std::uint64_t drained = 0;
  for (;;) {
    if (buffer.size() != 0) {
      beast::error_code ec;
      std::size_t used = reader.put(buffer.data(), ec);
      buffer.consume(used);
      if (reached()) co_return beast::error_code();
      if (ec && ec != http::error::need_more) co_return ec;
      if (until == ReadUntil::kMessage) {
        drained += used;
        if (drained > kUnreadBodyLimit) co_return http::error::body_limit;
        std::string_view held(static_cast<const char*>(buffer.data().data()), buffer.size());
        if (ChunkFramingTooLong(held)) co_return http::error::bad_chunk;
      }
      if (!ec && used != 0) continue;
    }
    auto [read_error, n] = co_await stream.async_read_some(
        buffer.prepare(beast::read_size(buffer, kReadSize)), kNoThrow);
    buffer.commit(n);
    if (read_error == net::error::eof) {
      if (!reader.got_some()) co_return http::error::end_of_stream;
      beast::error_code ec;
      reader.put_eof(ec);
      if (!ec && !reached()) ec = http::error::partial_message;
      co_return ec;
    }
    if (read_error) co_return read_error;
  }
}

// Serves requests on `stream` until the peer closes, an error occurs, or an
// answer ends the connection. `close(stream, linger)` ends the connection;
// `linger` says that request bytes may still be on their way, which the
// close must take in so that the peer can read what it was sent.
template <class Stream, class CloseFn>
net::awaitable<void> ServeConnection(Stream& stream, std::string peer_host, App& app,
                                     CloseFn close) {
  beast::flat_buffer buffer;
  std::string storage;  // request line and fields of the current request
  std::string out;      // the answer being written
  bool linger = false;
  for (;;) {
    RequestReader reader(storage);
    beast::error_code read_error = co_await ReadRequest(stream, buffer, reader, ReadUntil::kHeader);
    int refusal = read_error ? RefusalStatus(read_error) : 0;
    if (read_error && refusal == 0) break;
    Result<Target> target = read_error ? Result<Target>(Error("")) : ParseTarget(reader.target());
    if (!read_error && !target) refusal = 400;
    // HTTP/1.1 asks for exactly one Host header; HTTP/1.0 for at most one.
    if (!read_error &&
        (reader.host_count() > 1 || (reader.version() == 11 && reader.host_count() == 0))) {
      refusal = 400;
    }
    linger = true;  // from here on, the peer may be sending while the connection ends
    if (refusal != 0) {
      SerializeRefusal(out, refusal);
      co_await net::async_write(stream, net::buffer(out), kNoThrow);
      break;
    }

    bool keep_alive = reader.keep_alive() && RestOfBodyReadable(reader);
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
    if (write_error) {
      linger = false;
      break;
    }
    if (!keep_alive) break;
    if (!reader.is_done()) {
      beast::error_code drain_error =
          co_await ReadRequest(stream, buffer, reader, ReadUntil::kMessage);
      if (drain_error) {
        linger = !PeerEnded(drain_error);
        break;
      }
    }
    GiveBackSpareCapacity(buffer, storage, out);
    linger = false;
  }
  co_await close(stream, linger);
}

}  // namespace tallyvane::web::detail
