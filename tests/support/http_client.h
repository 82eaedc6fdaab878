// A raw HTTP/1.x test client: sends bytes as given and reads answers back
// header by header, so tests see exactly what went over the wire. Every
// wait is bounded, so a misbehaving server fails a test instead of hanging.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyvane::testing {

struct Response {
  std::string status_line;  // e.g. "HTTP/1.1 200 OK"
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in wire order
  std::string body;

  // First value of header `name` (any letter case), empty when absent.
  std::string Header(std::string_view name) const;
  std::vector<std::string> All(std::string_view name) const;
  bool Has(std::string_view name) const { return !All(name).empty(); }
  // The header names, in wire order.
  std::vector<std::string> Names() const;
};

class Client {
 public:
  // Connects to `address` ("127.0.0.1", "::1") at `port`.
  Client(const std::string& address, std::uint16_t port);
  ~Client();

  void Send(std::string_view bytes);
  // Sends `block` again and again, `total` bytes in all, for at most
  // `seconds`; returns how many were sent before an error or the time
  // ran out.
  std::size_t SendRepeated(std::string_view block, std::size_t total, double seconds = 30);
  // One answer; the body is read by its Content-Length (none for a HEAD
  // request, pass head=true). nullopt when the connection ends first.
  std::optional<Response> Read(bool head = false);
  // True when the server closes the connection within `seconds`.
  bool ClosedByServer(double seconds = 5);
  // True when nothing more arrives and the server's end of the stream
  // comes within `seconds` as an orderly close, not followed by a reset
  // (checked by writing one byte after it).
  bool EndsCleanly(double seconds = 5);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Connects, sends `request`, reads one answer.
std::optional<Response> Exchange(std::uint16_t port, std::string_view request, bool head = false,
                                 const std::string& address = "127.0.0.1");

// "<method> <target> HTTP/1.1\r\nHost: localhost\r\n<extra>\r\n".
std::string Request(std::string_view method, std::string_view target,
                    std::string_view extra_headers = "");

// True when the host can listen and connect on IPv6 loopback.
bool HaveIpv6Loopback();

}  // namespace tallyvane::testing
