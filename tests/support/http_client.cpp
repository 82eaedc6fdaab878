/*
 * Gives blocking-style calls on top of Boost.Asio's asynchronous operations: each read or write is
 * queued on a private io_context, and RunBounded runs it with a time limit and cancels it when the
 * limit passes. Received bytes collect in `pending`. Read cuts one header block off it, parses the
 * status line and headers, then takes Content-Length body bytes, leaving any later bytes for the
 * next Read or for the end-of-stream checks. Header lookups compare names without regard to ASCII
 * letter case.
 */
#include "tests/support/http_client.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tallyvane::testing {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// ASCII case-insensitive equality; different lengths fail before any character is compared.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Each single read in Fill waits at most this long, so a stalled server ends a Read ten seconds
// after its last bytes.
constexpr auto kWait = std::chrono::seconds(10);

}  // namespace

std::string Response::Header(std::string_view name) const {
  auto all = All(name);
  return all.empty() ? std::string() : all.front();
}

// Collects every value whose name matches, in wire order; an absent name gives an empty vector.
std::vector<std::string> Response::All(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (SameName(n, name)) values.push_back(v);
  }
  return values;
}

std::vector<std::string> Response::Names() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

struct Client::Impl {
  net::io_context ioc;
  tcp::socket socket{ioc};
  std::string pending;  // bytes read beyond the last answer

  // Runs the queued operation until it completes or the wait runs out.
  bool RunBounded(double seconds) {
    // restart clears the stopped state left by the previous run; without it run_for would return
    // at once.
    ioc.restart();
    ioc.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds)));
    // The context stops only when it runs out of work, that is when the queued operation's handler
    // has run.
    if (ioc.stopped()) return true;
    boost::system::error_code ignored;
    // After cancel the handler still runs, with operation_aborted; running to completion makes
    // sure it fires before the caller's stack variables it captured by reference go away.
    socket.cancel(ignored);
    ioc.restart();
    ioc.run();
    return false;
  }

  // Reads until `pending` holds at least `n` bytes; false at end of stream.
  bool Fill(std::size_t n) {
    while (pending.size() < n) {
      char chunk[65536];
      boost::system::error_code ec;
      std::size_t got = 0;
      socket.async_read_some(net::buffer(chunk), [&](auto e, std::size_t k) {
        ec = e;
        got = k;
      });
      // A timeout, an error or end of stream, which arrives as an error code, all end the fill;
      // bytes already appended stay in pending.
      if (!RunBounded(std::chrono::duration<double>(kWait).count()) || ec) return false;
      pending.append(chunk, got);
    }
    return true;
  }

  bool FillUntil(std::string_view marker, std::size_t& at) {
    for (;;) {
      at = pending.find(marker);
      if (at != std::string::npos) return true;
      // Asks for one byte more than is buffered, so each pass reads whatever the socket has and
      // searches the whole buffer again.
      if (!Fill(pending.size() + 1)) return false;
    }
  }
};

Client::Client(const std::string& address, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  // connect without an error code throws when nothing listens at the address.
  impl_->socket.connect(tcp::endpoint(net::ip::make_address(address), port));
}

Client::~Client() = default;

void Client::Send(std::string_view bytes) {
  boost::system::error_code ec;
  // Write errors are dropped; the caller sees the outcome only through later reads.
  net::write(impl_->socket, net::buffer(bytes.data(), bytes.size()), ec);
}

std::optional<Response> Client::Read(bool head) {
  std::size_t end = 0;
  // Without a complete header block before the stream ends or a wait runs out, no answer is
  // returned.
  if (!impl_->FillUntil("\r\n\r\n", end)) return std::nullopt;
  std::string head_text = impl_->pending.substr(0, end);
  // Removes the header text and its 4-byte blank-line marker, leaving the body and anything after
  // it.
  impl_->pending.erase(0, end + 4);

  Response res;
  std::size_t line_end = head_text.find("\r\n");
  res.status_line = head_text.substr(0, line_end);
  // For "HTTP/1.1 200 OK" the three characters from index 9 are "200"; shorter status lines leave
  // status at 0.
  if (res.status_line.size() >= 12) res.status = std::stoi(res.status_line.substr(9, 3));
  // On the last line line_end is npos, and substr clamps, so that line runs to the end of
  // head_text.
  while (line_end != std::string::npos) {
    std::size_t start = line_end + 2;
    line_end = head_text.find("\r\n", start);
    std::string line = head_text.substr(start, line_end - start);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Only spaces after the colon are skipped; tabs and trailing spaces stay in the value.
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    res.headers.emplace_back(line.substr(0, colon),
                             value == std::string::npos ? "" : line.substr(value));
  }
  std::string length = res.Header("Content-Length");
  // With no Content-Length, or for HEAD, the body stays empty and no bytes are consumed, so they
  // remain for the next Read.
  if (!head && !length.empty()) {
    std::size_t n = std::stoul(length);
    // Fewer than n bytes before the stream ends fail the whole answer, although the headers were
    // parsed.
    if (!impl_->Fill(n)) return std::nullopt;
    res.body = impl_->pending.substr(0, n);
    impl_->pending.erase(0, n);
  }
  return res;
}

std::size_t Client::SendRepeated(std::string_view block, std::size_t total, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t sent = 0;
  while (sent < total) {
    double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    boost::system::error_code ec;
    std::size_t n = 0;
    // Each write sends at most one block, the last one cut to what remains: a 1000-byte block and
    // a total of 2500 give writes of 1000, 1000 and 500.
    net::async_write(impl_->socket, net::buffer(block.data(), std::min(block.size(), total - sent)),
                     [&](auto e, std::size_t k) {
                       ec = e;
                       n = k;
                     });
    bool done = impl_->RunBounded(left);
    // n is counted even when the time ran out, since the cancelled write reports the bytes it had
    // already written.
    sent += n;
    if (!done || ec) break;
  }
  return sent;
}

bool Client::EndsCleanly(double seconds) {
  // Buffered bytes mean the server sent more than was read, which does not count as a clean end.
  if (!impl_->pending.empty()) return false;
  char chunk[4096];
  boost::system::error_code ec;
  impl_->socket.async_read_some(net::buffer(chunk), [&](auto e, std::size_t) { ec = e; });
  // Data arriving, a reset or a timeout all fail; only an orderly end of stream goes on to the
  // probe.
  if (!impl_->RunBounded(seconds) || ec != net::error::eof) return false;
  // A reset right behind the end shows as a failed write: the end was a
  // close on unread bytes, which some systems turn into lost answers.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The pause before gives a reset time to arrive; success of this one-byte probe is the result.
  impl_->socket.send(net::buffer("!", 1), 0, ec);
  return !ec;
}

bool Client::ClosedByServer(double seconds) {
  if (!impl_->pending.empty()) return false;
  char chunk[4096];
  boost::system::error_code ec;
  impl_->socket.async_read_some(net::buffer(chunk), [&](auto e, std::size_t) { ec = e; });
  if (!impl_->RunBounded(seconds)) return false;
  // Any data counts as not closed, while both an orderly end and a reset count as closed, unlike
  // EndsCleanly.
  return ec == net::error::eof || ec == net::error::connection_reset;
}

std::optional<Response> Exchange(std::uint16_t port, std::string_view request, bool head,
                                 const std::string& address) {
  // A fresh connection on each call, closed when the client goes out of scope after one answer.
  Client client(address, port);
  client.Send(request);
  return client.Read(head);
}

std::string Request(std::string_view method, std::string_view target,
                    std::string_view extra_headers) {
  std::string r;
  // Request("GET", "/x", "A: 1\r\n") gives "GET /x HTTP/1.1\r\nHost: localhost\r\nA: 1\r\n\r\n";
  // each extra header must bring its own line end.
  r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\n");
  r.append(extra_headers).append("\r\n");
  return r;
}

bool HaveIpv6Loopback() {
  try {
    net::io_context ioc;
    // Port 0 lets the system pick a free port, and no accept is needed because the connection
    // completes against the listen backlog. Any throw from parsing, binding or connecting means
    // no.
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("::1"), 0));
    tcp::socket socket(ioc);
    socket.connect(acceptor.local_endpoint());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tallyvane::testing
