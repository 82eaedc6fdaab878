#include "web/server.h"

// GCC 12 mistakes Asio's recycling allocator for coroutine frames (its own
// operator new and delete) for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/os_reason.h"
#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/connection.h"
#include "web/free_memory.h"
#include "web/open_file_limit.h"
#include "web/recover.h"
#include "web/socket_options.h"

namespace tallyvane::web {

using namespace detail;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kKeepAlivePeriod = 3min;
// How long, and for how many bytes, a closing connection takes in what
// the peer still sends.
constexpr std::chrono::seconds kLingerTime = 2s;
constexpr std::size_t kLingerBytes = 16 << 20;
// The first pause after a failed accept; it doubles up to kMaxAcceptPause.
constexpr std::chrono::milliseconds kFirstAcceptPause = 5ms;
constexpr std::chrono::milliseconds kMaxAcceptPause = 1s;
// A burst of at least this many connections that has mostly ended (down to
// a quarter of its peak) leaves its memory with the allocator: it is given
// back to the system then, so that an idle server stays small.
constexpr std::size_t kBurstConnections = 256;

// The peer's address as text; an IPv4 peer of the dual-stack socket in its
// IPv4 form.
std::string PeerHost(const tcp::socket& socket) {
  beast::error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return {};
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// Reads and drops what the peer still sends, until it closes or `limit`
// bytes have come.
net::awaitable<void> DiscardUntilClosed(tcp::socket& socket, std::size_t limit) {
  std::array<char, 16 << 10> scratch;
  for (std::size_t taken = 0; taken < limit;) {
    auto [ec, n] = co_await socket.async_read_some(net::buffer(scratch), kNoThrow);
    if (ec) co_return;
    taken += n;
  }
}

// Closes a connection. When request bytes may still be on their way
// (`linger`), closing on them would answer with a reset, which can destroy
// the answer before the peer reads it: so the sending side is shut first
// (the peer reads the answer, then the end), and what the peer still sends
// is read and dropped until it closes, within kLingerTime and kLingerBytes.
net::awaitable<void> CloseSocket(tcp::socket& socket, bool linger) {
  using namespace net::experimental::awaitable_operators;
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (linger && !ec) {
    net::steady_timer timer(socket.get_executor(), kLingerTime);
    co_await (DiscardUntilClosed(socket, kLingerBytes) || timer.async_wait(kNoThrow));
  }
  socket.close(ec);
}

// The completion of a task spawned on its own: an exception that ended it
// is reported as a fault in `what`, never lost.
auto ReportFault(logs::Diagnostics& diagnostics, std::string what) {
  return [&diagnostics, what = std::move(what)](std::exception_ptr fault) {
    if (!fault) return;
    try {
      diagnostics.Print("fault in " + what + ": " + DescribeException(fault));
    } catch (...) {
      // Nowhere left to report it.
    }
  };
}

}  // namespace

// One io_context per thread, each run by that thread alone: a connection
// lives on one of them for its whole life, so its steps never cross
// threads and need neither strand nor the shared queue's lock.
class Server::Impl {
 public:
  Impl(App& app, unsigned threads) : app_(app) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
      contexts_.push_back(std::make_unique<net::io_context>(1));
    }
    acceptor_.emplace(*contexts_.front());
  }

  ~Impl() {
    for (auto& ioc : contexts_) ioc->stop();
    for (std::thread& t : threads_) t.join();
    acceptor_.reset();
    // Connections still open go with their io_context, while the App lives.
    contexts_.clear();
  }

  Status Listen(std::uint16_t port) {
    if (Status s = RaiseOpenFileLimit(); !s) app_.diagnostics().Print(s.error().message());
    std::string where = "listen tcp :" + std::to_string(port) + ": ";
    std::string step;
    beast::error_code ec;
    if (Open(tcp::endpoint(tcp::v6(), port), step, ec)) return Status::Ok();
    // A host without IPv6 fails to make or bind the IPv6 socket.
    bool no_ipv6 = step == "socket" || ec == net::error::address_family_not_supported ||
                   ec == boost::system::errc::address_not_available;
    if (!no_ipv6) return Error(where + step + ": " + OsReason(ec.message()));
    if (Open(tcp::endpoint(tcp::v4(), port), step, ec)) return Status::Ok();
    return Error(where + step + ": " + OsReason(ec.message()));
  }

  void Run() {
    net::co_spawn(*contexts_.front(), Accept(), ReportFault(app_.diagnostics(), "accept loop"));
    for (auto& ioc : contexts_) {
      threads_.emplace_back([this, &ioc = *ioc] { RunLoop(ioc); });
    }
  }

  std::uint16_t port() const {
    beast::error_code ec;
    return acceptor_->local_endpoint(ec).port();
  }

 private:
  bool Open(const tcp::endpoint& endpoint, std::string& step, beast::error_code& ec) {
    tcp::acceptor& acceptor = *acceptor_;
    if (acceptor.is_open()) acceptor.close(ec);
    step = "socket";
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return false;
    if (endpoint.protocol() == tcp::v6()) {
      // Windows defaults to IPv6 only; IPv4 clients must reach the same socket.
      step = "setsockopt IPV6_V6ONLY";
      acceptor.set_option(net::ip::v6_only(false), ec);
      if (ec) return false;
    }
    if (Status s = PrepareListener(acceptor.native_handle()); !s) {
      app_.diagnostics().Print(s.error().message());
    }
    step = "bind";
    acceptor.bind(endpoint, ec);
    if (ec) return false;
    step = "listen";
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    return !ec;
  }

  void RunLoop(net::io_context& ioc) {
    // Keeps the context running while it has no connection yet.
    auto work = net::make_work_guard(ioc);
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (...) {
        app_.diagnostics().Print("fault in server thread: " +
                                 DescribeException(std::current_exception()));
      }
    }
  }

  // Accepts connections until the listener closes; a failure or fault is
  // reported, paused on (descriptors or memory may come free) and retried.
  net::awaitable<void> Accept() {
    auto pause = kFirstAcceptPause;
    for (std::size_t next = 0;; ++next) {
      try {
        beast::error_code ec = co_await AcceptOne(*contexts_[next % contexts_.size()]);
        if (ec == net::error::operation_aborted) co_return;
        if (!ec) {
          pause = kFirstAcceptPause;
          continue;
        }
        app_.diagnostics().Print("accept error: " + OsReason(ec.message()) + "; retrying in " +
                                 std::to_string(pause.count()) + "ms");
      } catch (...) {
        ReportFault(app_.diagnostics(), "accept loop")(std::current_exception());
      }
      try {
        net::steady_timer timer(acceptor_->get_executor(), pause);
        co_await timer.async_wait(kNoThrow);
      } catch (...) {
        // Retried at once; the next round reports what still fails.
      }
      pause = std::min(pause * 2, kMaxAcceptPause);
    }
  }

  // Accepts one connection and starts serving it on `home`.
  net::awaitable<beast::error_code> AcceptOne(net::io_context& home) {
    tcp::socket socket(home);
    auto [ec] = co_await acceptor_->async_accept(socket, kNoThrow);
    if (ec) co_return ec;
    Configure(socket);
    std::string peer = PeerHost(socket);
    net::co_spawn(home, Serve(std::move(socket), peer),
                  ReportFault(app_.diagnostics(), "connection from " + peer));
    co_return ec;
  }

  void Configure(tcp::socket& socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    if (Status s = EnableKeepAlive(socket.native_handle(), kKeepAlivePeriod, kKeepAlivePeriod);
        !s) {
      app_.diagnostics().Print(s.error().message());
    }
  }

  net::awaitable<void> Serve(tcp::socket socket, std::string peer) {
    ConnectionOpened();
    struct Ended {
      Impl& impl;
      ~Ended() { impl.ConnectionEnded(); }
    } ended{*this};
    co_await ServeConnection(socket, std::move(peer), app_, CloseSocket);
  }

  void ConnectionOpened() {
    std::size_t live = live_.fetch_add(1) + 1;
    std::size_t peak = peak_.load();
    while (peak < live && !peak_.compare_exchange_weak(peak, live)) {
    }
  }

  // Once per burst: whichever connection brings the count down to a quarter
  // of the peak resets the peak and releases.
  void ConnectionEnded() {
    std::size_t live = live_.fetch_sub(1) - 1;
    std::size_t peak = peak_.load();
    if (peak >= kBurstConnections && live <= peak / 4 && peak_.compare_exchange_strong(peak, live)) {
      ReleaseFreeMemory();
    }
  }

  App& app_;
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::optional<tcp::acceptor> acceptor_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> live_{0};  // connections being served
  std::atomic<std::size_t> peak_{0};  // most at once since the last release
};

Server::Server(App& app, unsigned threads) : impl_(std::make_unique<Impl>(app, threads)) {}
Server::~Server() = default;
Status Server::Listen(std::uint16_t port) { return impl_->Listen(port); }
void Server::Run() { impl_->Run(); }
std::uint16_t Server::port() const { return impl_->port(); }

}  // namespace tallyvane::web
