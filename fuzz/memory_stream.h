// An in-memory byte stream that stands in for a connected socket: the peer's
// bytes are fixed up front, and every write is kept so that each answer can
// be read back whole.
//
//   net::io_context ioc;
//   MemoryStream stream(ioc.get_executor(), peer_bytes, {.read_size = 7});
//   ...serve a connection on `stream`, run ioc...
//   for (const std::string& answer : stream.writes()) Check(answer);
//
// It meets Asio's AsyncReadStream and AsyncWriteStream requirements; every
// operation completes through the executor, never inside the initiating
// call, as a socket's would.
#pragma once

#include <algorithm>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyvane::fuzz {

namespace net = boost::asio;

class MemoryStream {
 public:
  using executor_type = net::any_io_executor;

  struct Options {
    // Bytes handed out per read at most; 0 for all that is left.
    std::size_t read_size = 0;
    // After the last byte the peer resets the connection instead of closing it.
    bool reset_at_end = false;
    // k > 0: the k-th write takes half of its bytes and the peer is then
    // gone; every later write or read fails.
    int vanish_at_write = 0;
    // After the input, its last `repeat_tail` bytes again and again until
    // the peer has sent `repeat_to` bytes in all, or has been answered
    // kAnswersWhileRepeating times: a peer that goes on and on, from an
    // input of a few bytes. These come in reads as large as asked for.
    std::size_t repeat_tail = 0;
    std::size_t repeat_to = 0;
  };
  static constexpr std::size_t kAnswersWhileRepeating = 16;

  MemoryStream(executor_type executor, std::string_view input, Options options)
      : executor_(std::move(executor)),
        input_(input),
        tail_(input.substr(input.size() - std::min(options.repeat_tail, input.size()))),
        repeat_left_(tail_.empty() || options.repeat_to <= input.size()
                         ? 0
                         : options.repeat_to - input.size()),
        options_(options) {}

  executor_type get_executor() const noexcept { return executor_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return net::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const MutableBuffers& buffers) {
          boost::beast::error_code ec;
          std::size_t n = 0;
          if (closed_) {
            ec = net::error::bad_descriptor;
          } else if (gone_) {
            ec = net::error::connection_reset;
          } else if (input_.empty() && Repeating()) {
            n = CopyRepeated(buffers);
          } else if (input_.empty()) {
            ec = options_.reset_at_end ? boost::beast::error_code(net::error::connection_reset)
                                       : boost::beast::error_code(net::error::eof);
            ended_ = true;
          } else {
            std::size_t limit = options_.read_size == 0 ? input_.size() : options_.read_size;
            n = net::buffer_copy(buffers,
                                 net::buffer(input_.data(), std::min(limit, input_.size())));
            input_.remove_prefix(n);
          }
          Complete(std::move(handler), ec, n);
        },
        token, buffers);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return net::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& buffers) {
          boost::beast::error_code ec;
          std::size_t n = 0;
          if (closed_) {
            ec = net::error::bad_descriptor;
          } else if (gone_) {
            ec = net::error::broken_pipe;
          } else {
            std::string bytes(net::buffer_size(buffers), '\0');
            n = net::buffer_copy(net::buffer(bytes), buffers);
            writes_.push_back(std::move(bytes));
            if (static_cast<int>(writes_.size()) == options_.vanish_at_write) {
              n /= 2;
              gone_ = true;
            }
          }
          Complete(std::move(handler), ec, n);
        },
        token, buffers);
  }

  // The peer's bytes not read yet, as a socket tells them.
  std::size_t available(boost::beast::error_code& ec) const {
    ec = {};
    return input_.size() + (Repeating() ? repeat_left_ : 0);
  }

  void close() { closed_ = true; }
  bool closed() const { return closed_; }
  // Whether the peer's end has shown: its close or reset was read, or it
  // vanished during a write.
  bool peer_ended() const { return ended_ || gone_; }
  // The bytes of each write request, whole even when the peer vanished
  // halfway through one.
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  bool Repeating() const { return repeat_left_ != 0 && writes_.size() < kAnswersWhileRepeating; }

  template <class MutableBuffers>
  std::size_t CopyRepeated(const MutableBuffers& buffers) {
    std::size_t n = 0;
    for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
         ++it) {
      net::mutable_buffer into = *it;
      while (into.size() != 0 && repeat_left_ != 0) {
        std::size_t k = net::buffer_copy(
            into,
            net::buffer(tail_.substr(tail_at_, std::min(repeat_left_, tail_.size() - tail_at_))));
        into += k;
        n += k;
        repeat_left_ -= k;
        tail_at_ = (tail_at_ + k) % tail_.size();
      }
    }
    return n;
  }

  template <class Handler>
  void Complete(Handler&& handler, boost::beast::error_code ec, std::size_t n) {
    auto executor = net::get_associated_executor(handler, executor_);
    net::post(executor, boost::beast::bind_front_handler(std::forward<Handler>(handler), ec, n));
  }

  executor_type executor_;
  std::string_view input_;
  std::string_view tail_;
  std::size_t tail_at_ = 0;
  std::size_t repeat_left_;
  Options options_;
  std::vector<std::string> writes_;
  bool closed_ = false;
  bool gone_ = false;
  bool ended_ = false;
};

}  // namespace tallyvane::fuzz
