/*
 * Implements the platform's calls on a bare descriptor with POSIX sockets, and accepts connections
 * by hand. Receive and Send retry a call cut short by a signal and report any other failure with
 * the error in errno, so a non-blocking descriptor with nothing to move gives would_block for
 * ConnectionSocket to act on. AcceptConnection takes descriptors with accept4 and waits on Asio
 * only while the queue is empty.
 */
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>

#include "web/connection_socket.h"

namespace tallyvane::web::detail {
namespace bare {
namespace {

boost::system::error_code LastError() {
  return {errno, boost::system::system_category()};
}

}  // namespace

IoResult Receive(NativeSocket socket, boost::asio::mutable_buffer buffer) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(socket), buffer.data(), buffer.size(), 0);
    if (n > 0) return {boost::system::error_code(), static_cast<std::size_t>(n)};
    // A zero-byte receive into a non-empty buffer means the peer closed its side, reported as eof;
    // into an empty buffer it means nothing.
    if (n == 0 && buffer.size() != 0) return {boost::asio::error::eof, 0};
    if (n == 0) return {};
    if (errno != EINTR) return {LastError(), 0};
  }
}

IoResult Send(NativeSocket socket, boost::asio::const_buffer buffer, int flags) {
  for (;;) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
    ssize_t n = ::send(static_cast<int>(socket), buffer.data(), buffer.size(), flags | MSG_NOSIGNAL);
    if (n >= 0) return {boost::system::error_code(), static_cast<std::size_t>(n)};
    if (errno != EINTR) return {LastError(), 0};
  }
}

std::size_t Waiting(NativeSocket socket, boost::system::error_code& ec) {
  int count = 0;
  if (::ioctl(static_cast<int>(socket), FIONREAD, &count) != 0) {
    ec = LastError();
    return 0;
  }
  ec = {};
  return static_cast<std::size_t>(count);
}

void Close(NativeSocket socket) { ::close(static_cast<int>(socket)); }

}  // namespace bare

// Accepted by hand, non-blocking from the start: Asio would take the
// descriptor into its reactor at once and switch it to non-blocking with a
// call of its own.
boost::asio::awaitable<Accepted> AcceptConnection(boost::asio::ip::tcp::acceptor& listener,
                                                  boost::asio::io_context& home) {
  using tcp = boost::asio::ip::tcp;
  // Set once: an acceptor already non-blocking skips the call on later accepts.
  if (!listener.non_blocking()) {
    boost::system::error_code ec;
    listener.non_blocking(true, ec);
    if (ec) co_return Accepted{ec, ConnectionSocket(home), {}};
  }
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int descriptor = ::accept4(listener.native_handle(), reinterpret_cast<sockaddr*>(&address),
                               &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor >= 0) {
      tcp::endpoint peer;
      // The address is copied only when it fits the endpoint; otherwise the endpoint stays default
      // and the socket gets that endpoint's protocol.
      if (length <= peer.capacity()) {
        std::memcpy(peer.data(), &address, length);
        peer.resize(length);
      }
      co_return Accepted{{}, ConnectionSocket(home, static_cast<NativeSocket>(descriptor), peer.protocol()),
                         peer};
    }
    // Connections the peer gave up on before they were taken.
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
    // EAGAIN or EWOULDBLOCK means the queue is empty, so the listener is awaited; any other
    // failure ends accepting with its error.
    if (errno != EAGAIN && errno != EWOULDBLOCK) co_return Accepted{bare::LastError(), ConnectionSocket(home), {}};
    auto [ec] = co_await listener.async_wait(tcp::acceptor::wait_read,
                                             boost::asio::as_tuple(boost::asio::use_awaitable));
    // Closing the listener cancels this wait with operation_aborted, which goes back to the
    // caller.
    if (ec) co_return Accepted{ec, ConnectionSocket(home), {}};
  }
}

}  // namespace tallyvane::web::detail
