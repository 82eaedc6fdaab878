/*
 * Runs small loopback TCP servers for tests on one background thread. Endpoints are added with
 * Answering or Silent, and Start then queues an accept on each and runs the shared io_context on a
 * thread until the destructor stops and joins it. An answering endpoint reads one request header,
 * writes its fixed answer and closes; a silent one accepts and keeps the connection open without
 * reading.
 */
#include "tests/support/loopback_endpoints.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <list>
#include <thread>
#include <vector>

namespace tallyvane::testing {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Reads the request header, sends the answer, closes.
void Serve(std::shared_ptr<tcp::socket> socket, const std::string& answer) {
  auto request = std::make_shared<net::streambuf>();
  net::async_read_until(
      *socket, *request, "\r\n\r\n", [socket, request, &answer](const error_code& ec, std::size_t) {
        if (ec) return;
        net::async_write(*socket, net::buffer(answer), [socket](const error_code&, std::size_t) {
          error_code ignored;
          // Shuts down both directions before closing, ignoring errors, so the client sees the end
          // right after the answer.
          socket->shutdown(tcp::socket::shutdown_both, ignored);
          socket->close(ignored);
        });
      });
}

}  // namespace

struct LoopbackEndpoints::Impl {
  struct Endpoint {
    explicit Endpoint(net::io_context& io) : acceptor(io) {}
    tcp::acceptor acceptor;
    std::optional<std::string> answer;  // none: silent
  };

  void Accept(Endpoint& endpoint) {
    // The handler re-arms itself after each connection, so an endpoint accepts until an accept
    // fails or the context stops.
    endpoint.acceptor.async_accept([this, &endpoint](const error_code& ec, tcp::socket socket) {
      if (ec) return;
      auto shared = std::make_shared<tcp::socket>(std::move(socket));
      if (endpoint.answer) {
        Serve(shared, *endpoint.answer);
      } else {
        // Held sockets are neither read nor closed until the object is destroyed, so a client sees
        // a connection that never answers.
        held.push_back(shared);
      }
      Accept(endpoint);
    });
  }

  net::io_context io;
  std::list<Endpoint> endpoints;                   // stable addresses for the handlers
  std::vector<std::shared_ptr<tcp::socket>> held;  // connections of silent endpoints
  std::thread thread;
};

LoopbackEndpoints::LoopbackEndpoints() : impl_(std::make_unique<Impl>()) {}

LoopbackEndpoints::~LoopbackEndpoints() {
  // The join makes sure the thread has finished before the members it used, the acceptors and
  // sockets, are destroyed.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::optional<std::uint16_t> LoopbackEndpoints::Answering(std::string answer,
                                                          const std::string& address) {
  // The endpoint goes into the list first so its acceptor has a stable address; on failure it is
  // removed, so the list keeps only listening endpoints.
  Impl::Endpoint& endpoint = impl_->endpoints.emplace_back(impl_->io);
  endpoint.answer = std::move(answer);
  error_code ec;
  const tcp::endpoint local(net::ip::make_address(address), 0);
  endpoint.acceptor.open(local.protocol(), ec);
  if (!ec) endpoint.acceptor.bind(local, ec);
  if (!ec) endpoint.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->endpoints.pop_back();
    return std::nullopt;
  }
  return endpoint.acceptor.local_endpoint().port();
}

std::uint16_t LoopbackEndpoints::Silent() {
  // value() throws when binding fails; clearing the empty answer afterwards makes the endpoint
  // hold its connections.
  const std::uint16_t port = Answering("").value();
  impl_->endpoints.back().answer.reset();
  return port;
}

void LoopbackEndpoints::Start() {
  // Only endpoints added before this call start accepting.
  for (Impl::Endpoint& endpoint : impl_->endpoints) impl_->Accept(endpoint);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

std::uint16_t UnusedLoopbackPort() {
  net::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  // The acceptor closes on return, so the port is free again when the caller gets it.
  return acceptor.local_endpoint().port();
}

std::string HttpAnswer(int status, std::string_view body) {
  // Every status but 200 gets the reason "Not Found": HttpAnswer(404, "{}") starts "HTTP/1.1 404
  // Not Found" and carries Content-Length: 2.
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

}  // namespace tallyvane::testing
