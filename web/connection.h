// One HTTP/1.x connection, from the first request to the close, over any
// Asio stream: sockets (server.cpp) and in-memory byte streams
// (memory_transport.cpp, the HTTP fuzz target). Each request goes through
// four steps, and each step may end the connection:
//
//   read a request    its header, within the reader's limits (request_reader.h)
//   refuse it         a header that breaks the protocol or a limit, a target
//                     that does not parse, Host fields amiss: 400, 431 or 505
//   answer it         the App serves it and the answer is written
//   finish the body   what is left of it is read and dropped, within
//                     kUnreadBodyLimit, so that the next request can follow
//
// Between requests a connection keeps at most kKeptCapacity of each of its
// buffers, whatever the requests before needed.
//
// Internal to the web component: it pulls in Beast, so include it only
// from the transport's files, never from a header that others include.
#pragma once

#include <boost/asio/write.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "web/request_reader.h"

namespace tallyvane::web {
class App;
}

namespace tallyvane::web::detail {

// Buffer capacity a connection keeps from one request to the next.
inline constexpr std::size_t kKeptCapacity = 64 << 10;

// How a connection goes on after a request.
enum class Next {
  kRead,            // read the next request
  kClose,           // close at once: the peer has ended, or cannot be written to
  kCloseLingering,  // close, taking in what the peer may still be sending
  kCloseIfDone,     // the peer asked for the end and its request was read whole:
                    // close at once unless it sent more anyway
};

// The buffers of a connection, reused from request to request; when the
// connection ends they serve a later one on the same thread.
struct ConnectionBuffers {
  beast::flat_buffer input;  // bytes read from the stream and not yet parsed
  RequestStorage request;    // what the current request's reader keeps
  AnswerStorage answer_parts;  // the current answer's headers and body
  std::string answer;          // the bytes written for it
};

// Said of a stream before it writes the answer after which the connection
// ends; a transport may then send that answer together with its end
// (connection_socket.h). Other streams take no notice.
template <class Stream>
void AnswerEndsConnection(Stream& stream) {
  if constexpr (requires { stream.set_last_answer(); }) stream.set_last_answer();
}

// Writes `bytes` whole: what the stream takes without waiting, where it can
// (connection_socket.h), the rest through its asynchronous writes.
template <class Stream>
net::awaitable<beast::error_code> WriteAll(Stream& stream, const std::string& bytes) {
  std::size_t written = 0;
  if constexpr (requires(net::const_buffer buffer) { stream.WriteNow(buffer); }) {
    if (auto now = stream.WriteNow(net::buffer(bytes))) {
      auto [error, n] = *now;
      if (error || n == bytes.size()) co_return error;
      written = n;
    }
  }
  auto [error, n] = co_await net::async_write(stream, net::buffer(bytes) + written, kNoThrow);
  co_return error;
}

// Whether bytes the peer sent wait in the transport, unread. A transport
// that cannot tell is taken to hold some.
template <class Stream>
bool BytesWaiting(Stream& stream) {
  if constexpr (requires(beast::error_code& ec) { stream.available(ec); }) {
    beast::error_code ec;
    const std::size_t waiting = stream.available(ec);
    return ec || waiting != 0;
  } else {
    return true;
  }
}

// What a connection holds from one request to the next, and the steps that
// need no stream. Kept for the connection's life, so that requests reuse
// its buffers.
class Connection {
 public:
  Connection(std::string peer_host, App& app);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Bytes read from the stream and not yet parsed.
  beast::flat_buffer& input() { return buffers_->input; }
  // A reader for the next request, in place of the last one.
  RequestReader& NewReader() { return reader_.emplace(buffers_->request); }
  // The bytes to write for the request being served.
  const std::string& answer() const { return buffers_->answer; }

  // Serves the request that `reader` holds through the App and makes its
  // answer. A fault that escapes the App is reported through its
  // diagnostics and leaves no answer: false.
  bool Answer(RequestReader& reader, Target target, bool keep_alive);
  // Makes the transport's own answer refusing a request with `status`.
  void MakeRefusal(int status);
  // Whether the peer sent bytes not read yet: the rest of the body of the
  // request in `reader`, or bytes behind it.
  bool UnreadBytesLeft(const RequestReader& reader) const {
    return !reader.is_done() || buffers_->input.size() != 0;
  }
  // Lets go of the capacity a large request left behind, so that an idle
  // connection holds little.
  void GiveBackSpareCapacity();

 private:
  std::string peer_host_;
  App& app_;
  std::unique_ptr<ConnectionBuffers> buffers_;
  std::optional<RequestReader> reader_;  // reads into buffers_->request
};

// Writes the refusal of a request with `status`; the connection then ends,
// taking in what the peer may still send of the refused request.
template <class Stream>
net::awaitable<Next> Refuse(Stream& stream, Connection& connection, int status) {
  connection.MakeRefusal(status);
  co_await WriteAll(stream, connection.answer());
  co_return Next::kCloseLingering;
}

// Serves one request on `stream`, from its first byte to the last of its
// body, and says how the connection goes on.
template <class Stream>
net::awaitable<Next> ServeRequest(Stream& stream, Connection& connection) {
  RequestReader& reader = connection.NewReader();

  // Read a request.
  beast::error_code read_error =
      co_await ReadRequest(stream, connection.input(), reader, ReadUntil::kHeader);
  if (read_error) {
    int status = RefusalStatus(read_error);
    if (status == 0) co_return Next::kClose;  // the peer ended, between requests or inside one
    co_return co_await Refuse(stream, connection, status);
  }

  // Refuse it.
  Result<Target> target = reader.ServableTarget();
  if (!target) co_return co_await Refuse(stream, connection, 400);

  // Answer it. From here on the peer may be sending while the connection ends.
  const bool keep_alive = reader.keep_alive() && reader.RestOfBodyReadable();
  if (!connection.Answer(reader, std::move(*target), keep_alive)) co_return Next::kCloseLingering;
  if (!keep_alive) AnswerEndsConnection(stream);
  if (co_await WriteAll(stream, connection.answer())) co_return Next::kClose;
  if (!keep_alive) {
    co_return connection.UnreadBytesLeft(reader) ? Next::kCloseLingering : Next::kCloseIfDone;
  }

  // Finish the body.
  if (!reader.is_done()) {
    beast::error_code drain_error =
        co_await ReadRequest(stream, connection.input(), reader, ReadUntil::kMessage);
    if (drain_error) co_return PeerEnded(drain_error) ? Next::kClose : Next::kCloseLingering;
  }
  connection.GiveBackSpareCapacity();
  co_return Next::kRead;
}

// Serves requests on `stream` until the peer closes, an error occurs, or an
// answer ends the connection. `close(stream, linger)` ends the connection;
// `linger` says that request bytes may still be on their way, which the
// close must take in so that the peer can read what it was sent.
template <class Stream, class CloseFn>
net::awaitable<void> ServeConnection(Stream& stream, std::string peer_host, App& app,
                                     CloseFn close) {
  Connection connection(std::move(peer_host), app);
  Next next = Next::kRead;
  while (next == Next::kRead) next = co_await ServeRequest(stream, connection);
  // A close with unread bytes in the transport would answer with a reset;
  // a client that asked for the end and sent nothing more needs no lingering.
  const bool linger =
      next == Next::kCloseLingering || (next == Next::kCloseIfDone && BytesWaiting(stream));
  co_await close(stream, linger);
}

}  // namespace tallyvane::web::detail
