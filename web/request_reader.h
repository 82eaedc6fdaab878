// Reading one HTTP/1.x request off a connection: Beast's request parser,
// keeping the request line and header fields and dropping the body, and the
// read loop over any Asio stream.
//
//   RequestReader reader(storage);
//   beast::error_code ec = co_await ReadRequest(stream, buffer, reader, ReadUntil::kHeader);
//   if (ec) return RefusalStatus(ec);   // 0: the peer just ended
//   reader.method(), reader.target(), reader.headers() ...
//   ec = co_await ReadRequest(stream, buffer, reader, ReadUntil::kMessage);   // drop the body
//
// Every byte a request makes the reader hold is bounded: the header by
// kHeaderLimit, a chunk-size line of a chunked body by kChunkLineLimit, the
// trailer section by kHeaderLimit; a body is read and dropped up to
// kUnreadBodyLimit.
//
// Internal to the web component: it pulls in Beast, so include it only
// from the transport's files, never from a header that others include.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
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
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/error.h"
#include "web/context.h"
#include "web/target.h"

namespace tallyvane::web::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

// How the transport awaits: errors come back as values, never thrown.
inline constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);

// The request line and header fields, counted as what the reader keeps of
// them: their bytes and a record of kFieldRecordSize per field. Also the
// trailer section of a chunked body, by its bytes.
inline constexpr std::uint32_t kHeaderLimit = 1 << 20;
// One chunk-size line of a chunked body: the size and its extensions.
inline constexpr std::size_t kChunkLineLimit = 4 << 10;
// The rest of a body that no handler reads, read and dropped after the
// answer so that the connection can carry the next request. A longer rest
// ends the connection instead.
inline constexpr std::uint64_t kUnreadBodyLimit = 512 << 10;
// Bytes asked of the stream per read at most.
inline constexpr std::size_t kReadSize = 64 << 10;

enum class ReadUntil { kHeader, kMessage };

// A stretch of RequestStorage::text.
struct TextSpan {
  std::size_t offset, size;
};

// What the reader keeps of a request, owned by the connection so that each
// request reuses the buffers of the last.
struct RequestStorage {
  std::string text;  // the request line and header fields, one after another
  std::vector<std::pair<TextSpan, TextSpan>> fields;  // name and value, in text
  std::vector<Header> headers;                        // the same as views
};

// What the reader keeps for each header field beyond its bytes.
inline constexpr std::size_t kFieldRecordSize =
    sizeof(decltype(RequestStorage::fields)::value_type);

// Beast's request parser, keeping the request line and header fields in
// one flat buffer of the connection (Beast's own field container caps a
// single value at 64 KiB, well inside the 1 MiB header limit) and throwing
// the body away: handlers never read bodies, but the bytes must leave the
// connection before the next request.
class RequestReader : public http::basic_parser<true> {
 public:
  // Keeps the request line and fields in `storage`, which it empties.
  explicit RequestReader(RequestStorage& storage);

  std::string_view method() const { return Slice(method_); }
  std::string_view target() const { return Slice(target_); }
  int version() const { return version_; }

  // The header fields in the order received; valid while the reader lives.
  const std::vector<Header>& headers();

  // The target of a request that the App can serve, or the error of one
  // that is refused with 400: a target that does not parse, or Host fields
  // other than HTTP asks for (exactly one in HTTP/1.1, at most one in 1.0).
  Result<Target> ServableTarget() const;

  // Whether the connection can take another request once this one is
  // answered: what is left of the body must come, and be short enough to
  // read and drop.
  bool RestOfBodyReadable() const;

  // --- The steps of ReadRequest.
  // Starts reading towards `until`.
  void Begin(ReadUntil until);
  // Parses what `buffer` holds, taking from it what the parser used.
  // Returns the end of reading: no error once `until` is reached, else what
  // stopped it short; nullopt while more bytes are needed.
  std::optional<beast::error_code> Parse(beast::flat_buffer& buffer);
  // The end of reading when the peer has closed its side.
  beast::error_code ParseEndOfStream();

 private:
  using Span = TextSpan;
  Span Keep(beast::string_view s);
  // Counts `size` more bytes of the header against kHeaderLimit: false
  // once it is exceeded.
  bool Charge(std::size_t size);
  std::string_view Slice(Span s) const {
    return std::string_view(storage_.text).substr(s.offset, s.size);
  }
  bool Reached() const { return until_ == ReadUntil::kHeader ? is_header_done() : is_done(); }

  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, beast::error_code& ec) override;
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override;
  void on_field_impl(http::field field, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override;
  void on_header_impl(beast::error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code& ec) override;
  std::size_t on_body_impl(beast::string_view body, beast::error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, beast::string_view extensions,
                            beast::error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                 beast::error_code& ec) override;
  void on_finish_impl(beast::error_code& ec) override;

  RequestStorage& storage_;
  Span method_{0, 0}, target_{0, 0};
  int version_ = 11;
  int host_count_ = 0;
  bool expects_continue_ = false;
  // Beast limits the header bytes it holds at once, not those it has
  // handed over field by field: the reader counts those.
  std::uint64_t header_size_ = 0;
  std::uint64_t trailer_size_ = 0;
  ReadUntil until_ = ReadUntil::kHeader;
  std::uint64_t drained_ = 0;  // body bytes parsed towards kMessage
};

// Whether reading ended because the peer closed its side or the stream
// failed, rather than on bytes that break the protocol or a limit.
bool PeerEnded(const beast::error_code& ec);

// The status refusing a request whose header failed to read (400, 431,
// 505), 0 when the connection just ended (between requests or inside one).
int RefusalStatus(const beast::error_code& ec);

// What `stream` read without waiting, where it can (the server's sockets,
// connection_socket.h); nothing when the read must wait, and from other
// streams.
template <class Stream>
std::optional<std::tuple<beast::error_code, std::size_t>> ReadNow(Stream& stream,
                                                                 net::mutable_buffer buffer) {
  if constexpr (requires { stream.ReadNow(buffer); }) {
    return stream.ReadNow(buffer);
  } else {
    return std::nullopt;
  }
}

// Reads from `stream` and parses until the request's header, or the whole
// request, is in; returns what stopped it short. Bytes the parser has not
// taken stay in `buffer` for the next request. The parser runs here, in
// the connection's task, so that whatever it throws ends this task alone.
template <class Stream>
net::awaitable<beast::error_code> ReadRequest(Stream& stream, beast::flat_buffer& buffer,
                                              RequestReader& reader, ReadUntil until) {
  reader.Begin(until);
  for (;;) {
    if (std::optional<beast::error_code> end = reader.Parse(buffer)) co_return *end;
    net::mutable_buffer space = buffer.prepare(beast::read_size(buffer, kReadSize));
    std::optional<std::tuple<beast::error_code, std::size_t>> read = ReadNow(stream, space);
    if (!read) read = co_await stream.async_read_some(space, kNoThrow);
    auto [read_error, n] = *read;
    buffer.commit(n);
    if (read_error == net::error::eof) co_return reader.ParseEndOfStream();
    if (read_error) co_return read_error;
  }
}

}  // namespace tallyvane::web::detail
