// Connections that take in what their peer still sends after the answer
// (see CloseSocket in server.cpp), for at most a set time, on one thread.
// One timer ends those whose time is up, rather than a timer for each.
//
//   Lingering lingering(ioc, 2s);          // one per thread's io_context
//   {
//     Lingering::Entry entry(lingering, socket);  // cancelled once 2 s are up
//     co_await ReadUntilClosed(socket);
//   }
//
// Internal to the web component (it pulls in Asio); used on its io_context's
// thread alone.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>

namespace tallyvane::web::detail {

class Lingering {
 public:
  using Clock = std::chrono::steady_clock;

  Lingering(boost::asio::io_context& ioc, Clock::duration limit) : limit_(limit) {
    timer_.emplace(ioc);
  }
  Lingering(const Lingering&) = delete;
  Lingering& operator=(const Lingering&) = delete;

  // A socket lingering from its construction to its destruction; its
  // operations are cancelled once the limit has passed.
  class Entry {
   public:
    Entry(Lingering& lingering, boost::asio::ip::tcp::socket& socket);
    ~Entry() { lingering_.Unlink(*this); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    friend class Lingering;
    Lingering& lingering_;
    boost::asio::ip::tcp::socket& socket_;
    Clock::time_point deadline_;
    Entry* prev_ = nullptr;
    Entry* next_ = nullptr;
    bool linked_ = false;
  };

  // Drops the timer, while its io_context still exists; entries may still
  // end afterwards.
  void StopTimer() { timer_.reset(); }

 private:
  void Link(Entry& entry);
  void Unlink(Entry& entry);
  void Arm();
  void CancelExpired();

  Clock::duration limit_;
  std::optional<boost::asio::steady_timer> timer_;
  bool armed_ = false;
  // Oldest first: every entry has the same limit, so deadlines come in order.
  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
};

}  // namespace tallyvane::web::detail
