#include "web/server.h"

// GCC 12 mistakes Asio's recycling allocator for coroutine frames (its own
// operator new and delete) for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/os_reason.h"
#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/connection.h"
#include "web/connection_socket.h"
#include "web/free_memory.h"
#include "web/lingering.h"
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
// Connections taken from a backlog in one go, each served as far as it
// goes without waiting, before the others on the thread get their turn.
constexpr int kAcceptRun = 16;
// A burst of at least this many connections that has mostly ended (down to
// a quarter of its peak) leaves its memory with the allocator: it is given
// back to the system then, so that an idle server stays small.
constexpr std::size_t kBurstConnections = 256;

// The peer's address as text; an IPv4 peer of the dual-stack socket in its
// IPv4 form.
std::string PeerHost(const tcp::endpoint& peer) {
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  if (!address.is_v4()) return address.to_string();
  // The C library's formatting goes through printf: dearer than the request.
  char text[16];
  char* end = text;
  for (unsigned char byte : address.to_v4().to_bytes()) {
    if (end != text) *end++ = '.';
    end = std::to_chars(end, text + sizeof text, byte).ptr;
  }
  return std::string(text, end);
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
// is read and dropped until it closes, within kLingerBytes and the time
// limit of `lingering` (kLingerTime).
net::awaitable<void> CloseSocket(ConnectionSocket& socket, bool linger, Lingering& lingering) {
  if (!linger) {
    socket.Close();
    co_return;
  }
  beast::error_code ec;
  tcp::socket& joined = socket.Joined();
  joined.shutdown(tcp::socket::shutdown_send, ec);
  if (!ec) {
    Lingering::Entry entry(lingering, joined);
    co_await DiscardUntilClosed(joined, kLingerBytes);
  }
  socket.Close();
}

// The completion of a task spawned on its own: an exception that ended it
// is reported as a fault in `what` (the text, or what follows "connection
// from " for a connection's task), never lost.
auto ReportFault(logs::Diagnostics& diagnostics, std::string what, bool connection = false) {
  return [&diagnostics, what = std::move(what), connection](std::exception_ptr fault) {
    if (!fault) return;
    try {
      diagnostics.Print("fault in " + std::string(connection ? "connection from " : "") + what +
                        ": " + DescribeException(fault));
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
      lingering_.push_back(std::make_unique<Lingering>(*contexts_.back(), kLingerTime));
    }
    acceptor_.emplace(*contexts_.front());
  }

  ~Impl() {
    for (auto& ioc : contexts_) ioc->stop();
    for (std::thread& t : threads_) t.join();
    for (auto& lingering : lingering_) lingering->StopTimer();
    shared_acceptors_.clear();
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
    StartAccepting();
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
    if (AcceptedSocketsInheritOptions()) Configure(acceptor);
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

  // Where the platform lets threads share the listener, every thread
  // accepts and serves what it accepted, so that no connection is handed
  // from one thread to another; else the first thread accepts for all and
  // hands the connections out in turn.
  void StartAccepting() {
    for (std::size_t i = 1; i < contexts_.size(); ++i) {
      Result<NativeSocket> shared = ShareListener(acceptor_->native_handle());
      if (!shared) break;
      beast::error_code ec;
      tcp::acceptor& acceptor = shared_acceptors_.emplace_back(*contexts_[i]);
      acceptor.assign(acceptor_->local_endpoint(ec).protocol(),
                      static_cast<tcp::acceptor::native_handle_type>(*shared), ec);
      if (ec) {
        shared_acceptors_.pop_back();
        break;
      }
    }
    if (shared_acceptors_.size() + 1 != contexts_.size()) {
      shared_acceptors_.clear();
      net::co_spawn(*contexts_.front(), Accept(*acceptor_, /*home=*/nullptr),
                    ReportFault(app_.diagnostics(), "accept loop"));
      return;
    }
    net::co_spawn(*contexts_.front(), Accept(*acceptor_, contexts_.front().get()),
                  ReportFault(app_.diagnostics(), "accept loop"));
    for (std::size_t i = 1; i < contexts_.size(); ++i) {
      net::co_spawn(*contexts_[i], Accept(shared_acceptors_[i - 1], contexts_[i].get()),
                    ReportFault(app_.diagnostics(), "accept loop"));
    }
  }

  // Accepts connections on `acceptor` until it closes, serving each on
  // `home`, or on each thread in turn when `home` is null; a failure or
  // fault is reported, paused on (descriptors or memory may come free) and
  // retried.
  net::awaitable<void> Accept(tcp::acceptor& acceptor, net::io_context* home) {
    auto pause = kFirstAcceptPause;
    int run = 0;
    for (std::size_t next = 0;; ++next) {
      try {
        beast::error_code ec =
            co_await AcceptOne(acceptor, home ? *home : *contexts_[next % contexts_.size()]);
        if (ec == net::error::operation_aborted) co_return;
        if (!ec) {
          pause = kFirstAcceptPause;
          // A backlog is taken kAcceptRun connections at a time: between
          // runs the connections waiting on the reactor get their turn.
          if (++run == kAcceptRun) {
            run = 0;
            co_await net::post(acceptor.get_executor(), net::use_awaitable);
          }
          continue;
        }
        app_.diagnostics().Print("accept error: " + OsReason(ec.message()) + "; retrying in " +
                                 std::to_string(pause.count()) + "ms");
      } catch (...) {
        ReportFault(app_.diagnostics(), "accept loop")(std::current_exception());
      }
      try {
        net::steady_timer timer(acceptor.get_executor(), pause);
        co_await timer.async_wait(kNoThrow);
      } catch (...) {
        // Retried at once; the next round reports what still fails.
      }
      pause = std::min(pause * 2, kMaxAcceptPause);
    }
  }

  // Accepts one connection and starts serving it on `home`.
  net::awaitable<beast::error_code> AcceptOne(tcp::acceptor& acceptor, net::io_context& home) {
    Accepted accepted = co_await AcceptConnection(acceptor, home);
    if (accepted.error) co_return accepted.error;
    if (!AcceptedSocketsInheritOptions()) Configure(accepted.socket.Joined());
    std::string host = PeerHost(accepted.peer);
    net::co_spawn(home, Serve(std::move(accepted.socket), host, LingeringOf(home)),
                  ReportFault(app_.diagnostics(), host, /*connection=*/true));
    co_return beast::error_code();
  }

  // No delay and keep-alive probes, on a connection or on the listener
  // whose connections inherit them.
  template <class Socket>
  void Configure(Socket& socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    if (Status s = EnableKeepAlive(socket.native_handle(), kKeepAlivePeriod, kKeepAlivePeriod);
        !s) {
      app_.diagnostics().Print(s.error().message());
    }
  }

  Lingering& LingeringOf(net::io_context& ioc) {
    for (std::size_t i = 0; i < contexts_.size(); ++i) {
      if (contexts_[i].get() == &ioc) return *lingering_[i];
    }
    return *lingering_.front();
  }

  net::awaitable<void> Serve(ConnectionSocket socket, std::string peer, Lingering& lingering) {
    ConnectionOpened();
    struct Ended {
      Impl& impl;
      ~Ended() { impl.ConnectionEnded(); }
    } ended{*this};
    auto close = [&lingering](ConnectionSocket& s, bool linger) {
      return CloseSocket(s, linger, lingering);
    };
    co_await ServeConnection(socket, std::move(peer), app_, close);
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
  // Declared first, so that they outlive the contexts: connections that
  // end when their context goes still unlink themselves.
  std::vector<std::unique_ptr<Lingering>> lingering_;  // one per context
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::optional<tcp::acceptor> acceptor_;
  std::deque<tcp::acceptor> shared_acceptors_;  // the listener again, for the other threads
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
