// Raw bytes from a peer, served by the connection code that serves sockets
// (request parsing, route lookup, the service's middleware chain and
// handlers, answer writing) over an in-memory stream, with both logs in
// memory. Checks that:
//   - the connection ends and is closed, without a fault, and closes at
//     once (without taking in what the peer still sends) only when the
//     peer has already ended;
//   - the memory it holds stays within kMemoryBound, however long the
//     peer goes on;
//   - every answer written is one whole HTTP/1.x response, and nothing
//     follows an answer that closes the connection;
//   - the access log holds one whole JSON line per answer that came from the
//     chain, in order, with that answer's status and body length;
//   - the error log stays empty (nothing in the service may fault or fail).
//
// Input: the first two bytes set the transport, the rest is what the peer
// sends. First byte:
//   bits 0-3  bytes per read: 0 all at once, n > 0 at most 2^(n-1)
//   bit 4     the peer resets the connection at the end instead of closing it
//   bits 5-7  k > 0: the peer vanishes halfway through the k-th answer
// Second byte, a peer that goes on and on (an endless chunk line, trailer
// section, header or body):
//   bits 0-3  e > 0: after its bytes, the peer repeats their tail until it
//             has sent 2^(e+9) bytes (1 KiB to 8 MiB, e above 14 as 14)
//   bits 4-7  t: the tail is the last 2^t bytes
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/src.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "encryption/encryption.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_stream.h"
#include "logs/output.h"
#include "web/app.h"
#include "web/connection.h"

namespace {

namespace tv = tallyvane;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tallyvane::fuzz::MemoryStream;

// The most a connection may hold between two steps: a header at its 1 MiB
// limit takes up to 2 MiB of read buffer (grown by doubling) and as much
// again for the kept fields; the rest is small change.
constexpr std::size_t kMemoryBound = 5 << 20;

constexpr std::array<std::string_view, 13> kAccessKeys = {
    "time",   "id",    "remote_ip", "host",          "method",   "uri",      "user_agent",
    "status", "error", "latency",   "latency_human", "bytes_in", "bytes_out"};

// A log kept in memory, which says how much memory it holds, so that its
// lines do not count as the connection's.
class LogInMemory : public tv::logs::Output {
 public:
  tv::Status Write(std::string_view bytes) override {
    contents_.append(bytes);
    return tv::Status::Ok();
  }
  const std::string& contents() const { return contents_; }
  std::size_t held() const { return contents_.capacity(); }

 private:
  std::string contents_;
};

// The service as its Init sets it up, with both logs in memory.
struct Service {
  LogInMemory error_log;
  LogInMemory access_log;
  tv::web::App app;

  Service() {
    app.logger().SetOutput(error_log);
    tv::InstallApi(
        app,
        tv::SealWith(tv::encryption::Settings{"fuzz-key-fuzz-key-fuzz-key-00032", "fuzz-nonce12",
                                              "fuzz-associated-data-of-33-bytes!"}),
        access_log);
  }
};

struct Answer {
  int status = 0;
  std::uint64_t body_length = 0;  // as Content-Length announced it, 0 without
  bool closes = false;            // "Connection: close"
};

// One write of the server must be one whole response: status line, header,
// and a body of exactly the announced length, or none at all (an answer to
// HEAD announces the length of a body it leaves out).
Answer ReadAnswer(const std::string& bytes) {
  http::response_parser<http::string_body> parser;
  parser.header_limit(1 << 20);
  parser.body_limit(boost::none);
  parser.eager(true);
  beast::error_code ec;
  std::size_t used = parser.put(net::buffer(bytes), ec);
  FUZZ_CHECK(!ec);
  FUZZ_CHECK(parser.is_header_done());
  FUZZ_CHECK(used == bytes.size());
  const auto& answer = parser.get();
  FUZZ_CHECK(answer.version() == 10 || answer.version() == 11);
  FUZZ_CHECK(answer.count(http::field::date) == 1);
  FUZZ_CHECK(answer.count(http::field::content_length) <= 1);
  if (!parser.is_done()) {
    // Only a body left out whole: the header ends where the bytes end.
    FUZZ_CHECK(bytes.find("\r\n\r\n") + 4 == bytes.size());
    FUZZ_CHECK(parser.content_length().has_value());
  }
  Answer out;
  out.status = answer.result_int();
  out.body_length = parser.content_length().value_or(0);
  if (parser.is_done()) {
    FUZZ_CHECK(answer.body().size() == out.body_length);
  }
  out.closes = !answer.keep_alive();
  return out;
}

// Whether the answer came out of the request logger's part of the chain:
// preflights end in the CORS layer (204) and malformed requests in the
// transport (400, 431, 505), before it.
bool FromLoggedChain(int status) {
  switch (status) {
    case 200:
    case 404:
    case 405:
    case 500:
      return true;
    case 204:
    case 400:
    case 431:
    case 505:
      return false;
  }
  FUZZ_CHECK(!"unexpected status");
  return false;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every line is whole
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

void CheckAccessLine(std::string_view line, const Answer& answer) {
  // Header values are logged byte for byte, so a line may carry bytes that
  // are not UTF-8; its JSON structure must hold regardless.
  json::parse_options options;
  options.allow_invalid_utf8 = true;
  std::error_code ec;
  json::value value = json::parse(line, ec, {}, options);
  FUZZ_CHECK(!ec);
  FUZZ_CHECK(value.is_object());
  const json::object& object = value.as_object();
  FUZZ_CHECK(object.size() == kAccessKeys.size());
  std::size_t i = 0;
  for (const auto& member : object) {
    const std::string_view key = member.key();
    FUZZ_CHECK(key == kAccessKeys[i++]);
    const bool number =
        key == "status" || key == "latency" || key == "bytes_in" || key == "bytes_out";
    FUZZ_CHECK(number ? member.value().is_number() : member.value().is_string());
  }
  FUZZ_CHECK(object.at("status").to_number<std::int64_t>() == answer.status);
  FUZZ_CHECK(object.at("bytes_out").to_number<std::uint64_t>() == answer.body_length);
}

MemoryStream::Options ReadOptions(unsigned control, unsigned repeat) {
  MemoryStream::Options options;
  options.read_size = (control & 0x0f) == 0 ? 0 : std::size_t{1} << ((control & 0x0f) - 1);
  options.reset_at_end = (control & 0x10) != 0;
  options.vanish_at_write = static_cast<int>(control >> 5);
  if (unsigned e = std::min(repeat & 0x0fu, 14u); e != 0) {
    options.repeat_to = std::size_t{1} << (e + 9);
    options.repeat_tail = std::size_t{1} << (repeat >> 4);
  }
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const MemoryStream::Options options = ReadOptions(data[0], data[1]);
  const std::string_view peer(reinterpret_cast<const char*>(data) + 2, size - 2);

  Service service;
  net::io_context ioc;
  MemoryStream stream(ioc.get_executor(), peer, options);
  bool ended = false;
  std::exception_ptr fault;
  auto close = [](MemoryStream& s, bool linger) -> net::awaitable<void> {
    // Closing on unread bytes would answer with a reset.
    boost::beast::error_code ec;
    FUZZ_CHECK(linger || s.peer_ended() || s.available(ec) == 0);
    s.close();
    co_return;
  };
  net::co_spawn(ioc, tv::web::detail::ServeConnection(stream, "192.0.2.10", service.app, close),
                [&](std::exception_ptr e) {
                  ended = true;
                  fault = e;
                });
  // What the connection holds between two steps: all that is allocated
  // beyond the start, less the logs' lines.
  const std::size_t baseline = __sanitizer_get_current_allocated_bytes();
  std::size_t peak = 0;
  while (ioc.run_one() != 0) {
    const std::size_t in_use = __sanitizer_get_current_allocated_bytes() -
                               service.access_log.held() - service.error_log.held();
    peak = std::max(peak, in_use > baseline ? in_use - baseline : 0);
  }
  FUZZ_CHECK(peak <= kMemoryBound);
  FUZZ_CHECK(ended);
  FUZZ_CHECK(!fault);
  FUZZ_CHECK(stream.closed());

  std::vector<Answer> logged;
  const std::vector<std::string>& writes = stream.writes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Answer answer = ReadAnswer(writes[i]);
    // An answer that closes the connection is the last one.
    FUZZ_CHECK(!answer.closes || i + 1 == writes.size());
    if (FromLoggedChain(answer.status)) logged.push_back(answer);
  }

  const std::vector<std::string_view> lines = Lines(service.access_log.contents());
  FUZZ_CHECK(lines.size() == logged.size());
  for (std::size_t i = 0; i < lines.size(); ++i) CheckAccessLine(lines[i], logged[i]);
  FUZZ_CHECK(service.error_log.contents().empty());
  return 0;
}
