// The hosts of the fleet benchmark, all in one process: answers GET / on
// every local address at one port with an envelope sealed under the given
// settings. The identity depends on the address the client connected to, so
// each loopback address (127.x.y.z) stands for a host of its own:
//   uuid 0b0c0d0e-0000-4000-8000-<the address as 8 hex digits, padded>
//   mac_addresses ["02:00:" + the address's four octets]
//
//   fleet_endpoint <port> <settings file>
//
// Prints "listening on <port>" once bound and serves until killed, on one
// thread; each connection gets one answer and is closed.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/hex.h"
#include "encryption/base64.h"
#include "encryption/settings.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace tallyvane;

namespace {

std::string Answer(const encryption::Settings& settings, const tcp::endpoint& local) {
  const auto bytes = local.address().to_v4().to_bytes();
  const unsigned long address = local.address().to_v4().to_uint();
  std::string mac = "02:00";
  for (unsigned char b : bytes) mac += ":" + HexDigits(b, 2);
  const std::string identity = R"({"mac_addresses":[")" + mac +
                               R"("],"uuid":"0b0c0d0e-0000-4000-8000-)" + HexDigits(address, 12) +
                               "\"}";
  const std::string body = R"({"encrypted":")" +
                           encryption::Base64Encode(*encryption::Seal(settings, identity)) +
                           "\"}\n";
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, const encryption::Settings& settings)
      : socket_(std::move(socket)), settings_(settings) {}

  void Start() {
    net::async_read_until(socket_, request_, "\r\n\r\n",
                          [self = shared_from_this()](const error_code& ec, std::size_t) {
                            if (!ec) self->Reply();
                          });
  }

 private:
  void Reply() {
    error_code ec;
    const tcp::endpoint local = socket_.local_endpoint(ec);
    if (ec) return;
    answer_ = Answer(settings_, local);
    net::async_write(socket_, net::buffer(answer_),
                     [self = shared_from_this()](const error_code&, std::size_t) {
                       error_code ignored;
                       self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                     });
  }

  tcp::socket socket_;
  const encryption::Settings& settings_;
  net::streambuf request_;
  std::string answer_;
};

void Accept(tcp::acceptor& acceptor, const encryption::Settings& settings) {
  acceptor.async_accept([&acceptor, &settings](const error_code& ec, tcp::socket socket) {
    if (!ec) std::make_shared<Connection>(std::move(socket), settings)->Start();
    Accept(acceptor, settings);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fleet_endpoint <port> <settings file>\n");
    return 2;
  }
  Result<encryption::Settings> settings = encryption::LoadSettings(argv[2]);
  if (!settings) {
    std::fprintf(stderr, "%s\n", settings.error().message().c_str());
    return 1;
  }
  net::io_context io(1);
  tcp::acceptor acceptor(io);
  const tcp::endpoint any(net::ip::address_v4::any(),
                          static_cast<unsigned short>(std::atoi(argv[1])));
  error_code ec;
  acceptor.open(any.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(any, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "cannot listen on port %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  std::printf("listening on %u\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  Accept(acceptor, *settings);
  io.run();
}
