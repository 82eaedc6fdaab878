#include "web/connection_socket.h"

#include <boost/asio/error.hpp>

namespace tallyvane::web::detail {

std::optional<IoResult> ConnectionSocket::ReadNow(boost::asio::mutable_buffer buffer) {
  if (joined_) return std::nullopt;
  IoResult result = bare::Receive(descriptor_, buffer);
  if (std::get<0>(result) != boost::asio::error::would_block) return result;
  Joined();
  return std::nullopt;
}

std::optional<IoResult> ConnectionSocket::WriteNow(boost::asio::const_buffer buffer) {
  if (joined_) return std::nullopt;
  IoResult result = bare::Send(descriptor_, buffer, flags_);
  // What did not fit goes out through Asio.
  if (std::get<0>(result) == boost::asio::error::would_block) return IoResult{};
  return result;
}

std::size_t ConnectionSocket::available(boost::system::error_code& ec) {
  if (joined_) return socket_.available(ec);
  return bare::Waiting(descriptor_, ec);
}

// A descriptor Asio fails to take stays bare: Asio's operations then fail
// on the unopened socket, which ends the connection, and Close closes it.
ConnectionSocket::tcp::socket& ConnectionSocket::Joined() {
  if (joined_ || descriptor_ == kNoDescriptor) return socket_;
  boost::system::error_code ec;
  socket_.assign(protocol_, static_cast<tcp::socket::native_handle_type>(descriptor_), ec);
  if (!ec) {
    descriptor_ = kNoDescriptor;
    joined_ = true;
  }
  return socket_;
}

void ConnectionSocket::Close() {
  if (descriptor_ != kNoDescriptor) bare::Close(std::exchange(descriptor_, kNoDescriptor));
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace tallyvane::web::detail
