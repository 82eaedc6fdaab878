/*
 * Checks hosts concurrently on one I/O thread. Fleet keeps up to `parallel` HostCheck objects
 * running. Each check resolves its name (on a small lookup pool unless it is a literal address),
 * connects within the timeout, sends GET / and reads the answer, then opens the envelope into an
 * Identity. Every check ends in Fleet::Finish, which reports through `done`, cancels the ticker
 * after the last host and starts the next waiting host. Counters and callbacks run only on the I/O
 * thread; only name resolution runs elsewhere, and its results are posted back.
 */
#include "cmd/envelope-open/fleet_check.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <utility>

#include "cmd/envelope-open/envelope_open.h"
#include "common/os_reason.h"

namespace tallyvane::envelope_open {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Lookup threads are min(parallel, 16): parallel 4 gives 4 threads, parallel 100 gives 16.
constexpr std::size_t kMaxLookupThreads = 16;
constexpr auto kTickInterval = std::chrono::milliseconds(200);

std::string EndpointText(const tcp::endpoint& endpoint) {
  const std::string address = endpoint.address().to_string();
  const std::string port = std::to_string(endpoint.port());
  // IPv6 addresses are bracketed so the port is not read as part of the address, e.g.
  // "[::1]:18080".
  return endpoint.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

// The reasons a network step fails, worded the same on every platform.
std::string NetworkReason(const error_code& ec, std::chrono::milliseconds timeout) {
  // The tcp_stream reports an expired deadline with beast's own timeout code; any other code not
  // listed falls back to the system text through OsReason.
  if (ec == beast::error::timeout) return "timed out after " + FormatSeconds(timeout);
  if (ec == net::error::connection_refused) return "connection refused";
  if (ec == net::error::connection_reset) return "connection reset";
  if (ec == net::error::connection_aborted) return "connection aborted";
  if (ec == net::error::host_unreachable) return "host unreachable";
  if (ec == net::error::network_unreachable) return "network unreachable";
  return OsReason(ec.message());
}

std::string LookupReason(const error_code& ec) {
  if (ec == net::error::host_not_found) return "no such host";
  if (ec == net::error::host_not_found_try_again) return "temporary failure in name resolution";
  if (ec == net::error::no_data) return "the name has no address";
  return OsReason(ec.message());
}

// True when `received`, the first bytes of an answer, could begin "HTTP/".
bool LooksLikeHttp(std::string_view received) {
  constexpr std::string_view kStart = "HTTP/";
  // Compares only as many bytes as arrived, so "HT" still passes and "SSH-2.0" does not; an empty
  // `received` passes too.
  const std::size_t n = std::min(received.size(), kStart.size());
  return received.substr(0, n) == kStart.substr(0, n);
}

// `received`: the bytes of an answer whose header was not read whole.
std::string AnswerProblem(const error_code& ec, std::string_view received,
                          std::chrono::milliseconds timeout) {
  // Checked first, so that bytes which cannot be HTTP get this message whatever code ended the
  // read.
  if (!LooksLikeHttp(received)) return "the answer is not HTTP";
  if (ec == beast::error::timeout) return "no answer within " + FormatSeconds(timeout);
  if (ec == http::error::end_of_stream) return "the host closed the connection without answering";
  if (ec == http::error::partial_message) {
    return "the host closed the connection in the middle of its answer";
  }
  if (ec == http::error::body_limit) {
    return "the answer is larger than " + std::to_string(kMaxEnvelopeSize) + " bytes";
  }
  if (ec == http::error::header_limit) return "the answer's header is too large";
  // Any other parser error of beast's HTTP category means the header is malformed.
  if (ec.category() == make_error_code(http::error::bad_version).category()) {
    return "the answer is not HTTP (" + ec.message() + ")";
  }
  return "cannot read the answer: " + NetworkReason(ec, timeout);
}

Result<Identity> OpenIdentity(std::string_view body, const encryption::Settings& settings) {
  Result<std::string> opened = OpenEnvelope(body, settings);
  // OpenEnvelope's error already names the stage that failed, so it is passed on unwrapped.
  if (!opened) return opened.error();
  Result<Identity> identity = ReadIdentity(*opened);
  if (!identity) {
    return Error::Wrap("the opened envelope holds no host identity: ", identity.error());
  }
  return identity;
}

class Fleet;

// One host, from lookup to opened envelope. Each step's handler holds the
// check alive; the last one reports to the fleet.
class HostCheck : public std::enable_shared_from_this<HostCheck> {
 public:
  HostCheck(Fleet& fleet, std::size_t index);
  void Start();

 private:
  void OnResolved(const error_code& ec, std::vector<tcp::endpoint> endpoints);
  void Connect(std::vector<tcp::endpoint> endpoints);
  void OnConnected(const error_code& ec);
  void OnWritten(const error_code& ec);
  void OnRead(const error_code& ec);
  void Finish(HostOutcome outcome);
  // An outcome with no identity and `error` as its reason.
  void Fail(std::string error) { Finish({entry_.text, std::nullopt, std::move(error)}); }

  Fleet& fleet_;
  const std::size_t index_;
  // Points into the host list that Fleet holds by reference, so the list must outlive the whole
  // run.
  const HostEntry& entry_;
  // Created on the fleet's I/O context; its expiry time turns a slow step into a timeout error.
  beast::tcp_stream stream_;
  std::vector<tcp::endpoint> endpoints_;
  tcp::endpoint attempt_;         // the address being connected to
  std::string connect_failures_;  // "A: reason; B: reason" of the addresses tried
  http::request<http::empty_body> request_;
  beast::flat_buffer buffer_;
  // Persists across handlers because async_read fills it in place; its body limit is set before
  // each read.
  http::response_parser<http::string_body> parser_;
};

using LookupHandler = std::function<void(const error_code&, std::vector<tcp::endpoint>)>;

class Fleet {
 public:
  Fleet(const std::vector<HostEntry>& hosts, const encryption::Settings& settings,
        const CheckOptions& options, const HostDone& done, const std::function<void()>& tick)
      : hosts_(hosts), settings_(settings), options_(options), done_(done), tick_(tick) {}

  // Runs until every host is done, then waits for the lookup threads.
  void Run() {
    StartMore();
    // Ticks only when a callback is given and a host is left; io_.run returns once no handler,
    // timer or lookup guard remains.
    if (tick_ && finished_ < hosts_.size()) ScheduleTick();
    io_.run();
    // The lookup threads may still be finishing after their results were posted, so they are
    // joined before Fleet is destroyed.
    if (lookups_) lookups_->join();
  }

  net::io_context& io() { return io_; }
  const HostEntry& host(std::size_t index) const { return hosts_[index]; }
  const encryption::Settings& settings() const { return settings_; }
  std::chrono::milliseconds timeout() const { return options_.timeout; }

  // Looks `name` up on a lookup thread; `handler` runs on the I/O thread.
  void Lookup(const std::string& name, std::uint16_t port, LookupHandler handler) {
    // The pool is created only when the first name needs a lookup, so a list of literal addresses
    // starts no threads.
    if (!lookups_) lookups_.emplace(std::min(options_.parallel, kMaxLookupThreads));
    net::post(*lookups_, [this, name, port, handler = std::move(handler),
                          work = net::make_work_guard(io_)]() mutable {
      tcp::resolver resolver(lookups_->get_executor());
      error_code ec;
      // Without AI_ADDRCONFIG, which would drop loopback addresses on a host
      // whose only interface is loopback.
      const auto results =
          resolver.resolve(name, std::to_string(port), tcp::resolver::numeric_service, ec);
      std::vector<tcp::endpoint> endpoints;
      for (const auto& result : results) endpoints.push_back(result.endpoint());
      // Posted back so that the handler, and everything it touches in Fleet, runs on the I/O
      // thread.
      net::post(io_,
                [handler = std::move(handler), ec, endpoints = std::move(endpoints)]() mutable {
                  handler(ec, std::move(endpoints));
                });
    });
  }

  void Finish(std::size_t index, HostOutcome outcome) {
    // Counts first, then reports, cancels the ticker after the last host so io_.run can return,
    // and only then starts the next host.
    --running_;
    ++finished_;
    done_(index, std::move(outcome));
    if (finished_ == hosts_.size()) ticker_.cancel();
    StartMore();
  }

 private:
  void StartMore() {
    // At most options_.parallel checks run at once; next_ is the first index not yet started.
    while (running_ < options_.parallel && next_ < hosts_.size()) {
      ++running_;
      // The check is kept alive only by the shared pointers its pending handlers capture.
      std::make_shared<HostCheck>(*this, next_++)->Start();
    }
  }

  void ScheduleTick() {
    ticker_.expires_after(kTickInterval);
    ticker_.async_wait([this](const error_code& ec) {
      // Stops rescheduling once cancelled or once every host is done.
      if (ec || finished_ == hosts_.size()) return;
      tick_();
      ScheduleTick();
    });
  }

  const std::vector<HostEntry>& hosts_;
  const encryption::Settings& settings_;
  const CheckOptions options_;
  const HostDone& done_;
  const std::function<void()>& tick_;
  // The concurrency hint 1 matches the single thread that runs this context.
  net::io_context io_{1};
  net::steady_timer ticker_{io_};
  std::optional<net::thread_pool> lookups_;  // started for the first name
  std::size_t next_ = 0;
  std::size_t running_ = 0;
  std::size_t finished_ = 0;
};

HostCheck::HostCheck(Fleet& fleet, std::size_t index)
    : fleet_(fleet), index_(index), entry_(fleet.host(index)), stream_(fleet.io()) {}

void HostCheck::Start() {
  error_code ec;
  // A literal IPv4 or IPv6 address skips the lookup and is connected to directly.
  const net::ip::address address = net::ip::make_address(entry_.host, ec);
  if (!ec) {
    Connect({tcp::endpoint(address, entry_.port)});
    return;
  }
  fleet_.Lookup(
      entry_.host, entry_.port,
      [self = shared_from_this()](const error_code& ec, std::vector<tcp::endpoint> found) {
        self->OnResolved(ec, std::move(found));
      });
}

void HostCheck::OnResolved(const error_code& ec, std::vector<tcp::endpoint> endpoints) {
  if (ec) return Fail("cannot resolve " + entry_.host + ": " + LookupReason(ec));
  if (endpoints.empty()) return Fail("cannot resolve " + entry_.host + ": the name has no address");
  Connect(std::move(endpoints));
}

void HostCheck::Connect(std::vector<tcp::endpoint> endpoints) {
  endpoints_ = std::move(endpoints);
  // Called before each address with the outcome of the one before it.
  auto note_attempt = [this](const error_code& previous, const tcp::endpoint& next) {
    if (previous) {
      connect_failures_ +=
          EndpointText(attempt_) + ": " + NetworkReason(previous, fleet_.timeout());
      connect_failures_ += "; ";
    }
    attempt_ = next;
    return true;
  };
  // One deadline covers the attempts at all the addresses together, not each one.
  stream_.expires_after(fleet_.timeout());
  stream_.async_connect(endpoints_, note_attempt,
                        [self = shared_from_this()](const error_code& ec, const tcp::endpoint&) {
                          self->OnConnected(ec);
                        });
}

void HostCheck::OnConnected(const error_code& ec) {
  if (ec) {
    // Lists the earlier failures, then the last address tried with the error that ended the
    // connect.
    return Fail("cannot connect to " + connect_failures_ + EndpointText(attempt_) + ": " +
                NetworkReason(ec, fleet_.timeout()));
  }
  // A colon can only come from an IPv6 literal, which the Host header needs in brackets.
  const bool v6 = entry_.host.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + entry_.host + "]" : entry_.host;
  request_.method(http::verb::get);
  request_.target("/");
  request_.version(11);
  request_.set(http::field::host, host + ":" + std::to_string(entry_.port));
  request_.set(http::field::user_agent, "envelope-open");
  // Asks the host to close after the answer, since one request is sent per connection.
  request_.set(http::field::connection, "close");
  // The timer restarts here, so the write and the whole answer share one fresh timeout.
  stream_.expires_after(fleet_.timeout());  // for the request and the whole answer
  http::async_write(
      stream_, request_,
      [self = shared_from_this()](const error_code& ec, std::size_t) { self->OnWritten(ec); });
}

void HostCheck::OnWritten(const error_code& ec) {
  if (ec) return Fail("cannot send the request: " + NetworkReason(ec, fleet_.timeout()));
  // A body larger than kMaxEnvelopeSize ends the read with body_limit, worded by AnswerProblem.
  parser_.body_limit(kMaxEnvelopeSize);
  http::async_read(
      stream_, buffer_, parser_,
      [self = shared_from_this()](const error_code& ec, std::size_t) { self->OnRead(ec); });
}

void HostCheck::OnRead(const error_code& ec) {
  if (ec) {
    std::string_view received;  // what the parser holds back until the header is whole
    // Once the header is parsed, `received` stays empty, so LooksLikeHttp passes and the error
    // code decides the message.
    if (!parser_.is_header_done()) {
      const auto bytes = buffer_.cdata();
      received = {static_cast<const char*>(bytes.data()), bytes.size()};
    }
    return Fail(AnswerProblem(ec, received, fleet_.timeout()));
  }
  const auto& answer = parser_.get();
  // Only 200 is accepted; a redirect or an error page is reported with its status code.
  if (answer.result_int() != 200) {
    return Fail("HTTP status " + std::to_string(answer.result_int()) + ", expected 200");
  }
  Result<Identity> identity = OpenIdentity(answer.body(), fleet_.settings());
  if (!identity) return Fail(identity.error().message());
  // Success: the identity with an empty error text.
  Finish({entry_.text, std::move(*identity), ""});
}

void HostCheck::Finish(HostOutcome outcome) {
  error_code ignored;
  // The socket is closed before reporting, so a finished check holds no connection while the next
  // ones start.
  stream_.socket().close(ignored);
  fleet_.Finish(index_, std::move(outcome));
}

}  // namespace

std::string FormatSeconds(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 pads the remainder to three digits: 50 becomes "1050", then "050" after the
    // first digit is dropped.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

void CheckHosts(const std::vector<HostEntry>& hosts, const encryption::Settings& settings,
                const CheckOptions& options, const HostDone& done,
                const std::function<void()>& tick) {
  // Blocks until every host has finished and the lookup threads have been joined.
  Fleet(hosts, settings, options, done, tick).Run();
}

}  // namespace tallyvane::envelope_open
