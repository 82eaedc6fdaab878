/*
 * Implements the platform's calls on a bare descriptor with Winsock, and accepts through Asio. A
 * socket that AcceptConnection makes here is joined from the start, so its ReadNow and WriteNow
 * give nothing and available goes through Asio. Signals cut no call short here, so there is no
 * retry loop.
 */
#include <winsock2.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <climits>

#include "web/connection_socket.h"

namespace tallyvane::web::detail {
namespace bare {
namespace {

boost::system::error_code LastError() {
  return {::WSAGetLastError(), boost::system::system_category()};
}

// Winsock takes an int length: a larger buffer is cut to INT_MAX bytes, which shows up as a
// partial read or write.
int Length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

IoResult Receive(NativeSocket socket, boost::asio::mutable_buffer buffer) {
  int n = ::recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer.data()),
                 Length(buffer.size()), 0);
  if (n > 0) return {boost::system::error_code(), static_cast<std::size_t>(n)};
  // As on POSIX, zero bytes into a non-empty buffer is the peer's end, reported as eof.
  if (n == 0 && buffer.size() != 0) return {boost::asio::error::eof, 0};
  if (n == 0) return {};
  return {LastError(), 0};
}

IoResult Send(NativeSocket socket, boost::asio::const_buffer buffer, int flags) {
  int n = ::send(static_cast<SOCKET>(socket), static_cast<const char*>(buffer.data()),
                 Length(buffer.size()), flags);
  if (n >= 0) return {boost::system::error_code(), static_cast<std::size_t>(n)};
  return {LastError(), 0};
}

std::size_t Waiting(NativeSocket socket, boost::system::error_code& ec) {
  u_long count = 0;
  if (::ioctlsocket(static_cast<SOCKET>(socket), FIONREAD, &count) != 0) {
    ec = LastError();
    return 0;
  }
  ec = {};
  return count;
}

void Close(NativeSocket socket) { ::closesocket(static_cast<SOCKET>(socket)); }

}  // namespace bare

// Asio accepts through the completion port, and the socket is its own from
// the start.
boost::asio::awaitable<Accepted> AcceptConnection(boost::asio::ip::tcp::acceptor& listener,
                                                  boost::asio::io_context& home) {
  boost::asio::ip::tcp::socket socket(home);
  boost::asio::ip::tcp::endpoint peer;
  // Accepts straight into a socket on `home`; an error, among them operation_aborted once the
  // listener closes, comes back with that unopened socket.
  auto [ec] = co_await listener.async_accept(socket, peer,
                                             boost::asio::as_tuple(boost::asio::use_awaitable));
  co_return Accepted{ec, ConnectionSocket(std::move(socket)), peer};
}

}  // namespace tallyvane::web::detail
