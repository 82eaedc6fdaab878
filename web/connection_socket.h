// A served connection's socket, and how the server accepts one.
//
// Where the platform allows (Linux), a connection is accepted by hand,
// already non-blocking, and served on its bare descriptor while every read
// and write completes at once: a client that sends its request, takes the
// answer and goes costs no registration with the reactor, and no
// deregistration at its close. The first read or write that would wait
// hands the descriptor to Asio ("joins"), which serves it from then on.
// Elsewhere (Windows) Asio accepts, and every connection is joined from
// the start.
//
// Internal to the web component: it pulls in Asio.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

#include "web/socket_options.h"

namespace tallyvane::web::detail {

// What a read or a write did: its error, and how many bytes it moved.
using IoResult = std::tuple<boost::system::error_code, std::size_t>;

class ConnectionSocket {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  using tcp = boost::asio::ip::tcp;

  // No connection yet.
  explicit ConnectionSocket(boost::asio::io_context& ioc) : socket_(ioc) {}
  // A connection Asio already serves.
  explicit ConnectionSocket(tcp::socket&& socket)
      : socket_(std::move(socket)), joined_(true) {}
  // A connection accepted by hand, to be served on `ioc`; `descriptor` is
  // non-blocking and this socket now owns it.
  ConnectionSocket(boost::asio::io_context& ioc, NativeSocket descriptor, tcp protocol)
      : socket_(ioc), protocol_(protocol), descriptor_(descriptor) {}
  ConnectionSocket(ConnectionSocket&& other) noexcept
      : socket_(std::move(other.socket_)),
        protocol_(other.protocol_),
        descriptor_(std::exchange(other.descriptor_, kNoDescriptor)),
        joined_(other.joined_),
        flags_(other.flags_) {}
  ConnectionSocket& operator=(ConnectionSocket&&) = delete;
  ~ConnectionSocket() { Close(); }

  // Reads or writes without waiting while the socket has not joined Asio:
  // what it did, or nothing once it has joined. A read that would wait
  // joins and gives nothing; a write gives what it wrote, and the caller
  // writes the rest asynchronously.
  std::optional<IoResult> ReadNow(boost::asio::mutable_buffer buffer);
  std::optional<IoResult> WriteNow(boost::asio::const_buffer buffer);

  // The asynchronous stream operations, through Asio; the socket joins
  // first if it has not.
  executor_type get_executor() { return socket_.get_executor(); }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return Joined().async_read_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return Joined().async_send(buffers, flags_, std::forward<Token>(token));
  }

  // Bytes the peer sent that wait in the socket, unread.
  std::size_t available(boost::system::error_code& ec);
  // The connection's last answer follows: it goes out with LastAnswerFlags.
  void set_last_answer() { flags_ = LastAnswerFlags(); }
  // The socket as Asio serves it, joining it first if it has not.
  tcp::socket& Joined();
  // Closes the connection (again: nothing).
  void Close();

 private:
  static constexpr NativeSocket kNoDescriptor = ~NativeSocket{0};

  tcp::socket socket_;   // open once joined
  tcp protocol_ = tcp::v6();
  NativeSocket descriptor_ = kNoDescriptor;  // owned until joined
  bool joined_ = false;
  int flags_ = 0;
};

// A connection taken from a listener, or the error that stopped it
// (operation_aborted once the listener closes).
struct Accepted {
  boost::system::error_code error;
  ConnectionSocket socket;
  boost::asio::ip::tcp::endpoint peer;
};

// Waits for the next connection on `listener` and accepts it, to be served
// on `home`. Connections the peer gave up before they were taken are
// skipped.
boost::asio::awaitable<Accepted> AcceptConnection(boost::asio::ip::tcp::acceptor& listener,
                                                  boost::asio::io_context& home);

// The platform's calls on a bare descriptor (connection_socket_posix.cpp,
// connection_socket_windows.cpp); an operation that would wait fails with
// boost::asio::error::would_block.
namespace bare {
IoResult Receive(NativeSocket socket, boost::asio::mutable_buffer buffer);
IoResult Send(NativeSocket socket, boost::asio::const_buffer buffer, int flags);
std::size_t Waiting(NativeSocket socket, boost::system::error_code& ec);
void Close(NativeSocket socket);
}  // namespace bare

}  // namespace tallyvane::web::detail
