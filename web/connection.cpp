/*
 * Serves one connection's requests and owns its reusable buffers. They are taken from a per-thread
 * pool on construction and returned on destruction if few enough are pooled and they are small
 * enough. Answer builds a Request and Context, lets the App serve it and serializes the answer
 * into buffers_->answer; MakeRefusal writes an error answer there instead. GiveBackSpareCapacity
 * trims buffers that grew past kKeptCapacity.
 */
#include "web/connection.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/context.h"
#include "web/recover.h"
#include "web/serialize.h"

namespace tallyvane::web::detail {

namespace {

template <class T>
std::size_t CapacityBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// Header pairs count their element slots plus each name's and value's own string capacity.
std::size_t CapacityBytes(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::size_t bytes = headers.capacity() * sizeof(headers[0]);
  for (const auto& [name, value] : headers) bytes += name.capacity() + value.capacity();
  return bytes;
}

template <class T>
void GiveBackAbove(T& buffer) {
  // Swapping with an empty T releases the storage, which clear alone would keep.
  if (CapacityBytes(buffer) > kKeptCapacity) T().swap(buffer);
}

// Buffers of connections that ended on this thread, for the next ones: a
// connection then starts without allocating. Bounded in number and size,
// so that a burst of connections or a large request leaves little behind.
constexpr std::size_t kPooledBuffers = 64;
// 8 << 10 is 8192 bytes, the limit for all of a connection's buffers together.
constexpr std::size_t kPooledCapacity = 8 << 10;
// thread_local needs no lock; buffers are reused only by connections created on the same thread.
thread_local std::vector<std::unique_ptr<ConnectionBuffers>> pooled_buffers;

bool SmallEnoughToPool(const ConnectionBuffers& b) {
  std::size_t bytes = b.input.capacity() + b.request.text.capacity() +
                      CapacityBytes(b.request.fields) + CapacityBytes(b.request.headers) +
                      CapacityBytes(b.answer_parts.headers) + b.answer_parts.body.capacity() +
                      b.answer.capacity();
  return bytes <= kPooledCapacity;
}

}  // namespace

Connection::Connection(std::string peer_host, App& app)
    : peer_host_(std::move(peer_host)), app_(app) {
  if (pooled_buffers.empty()) {
    buffers_ = std::make_unique<ConnectionBuffers>();
  } else {
    buffers_ = std::move(pooled_buffers.back());
    pooled_buffers.pop_back();
  }
}

Connection::~Connection() {
  reader_.reset();
  // At most 64 pooled sets per thread; larger or surplus buffers are freed along with the
  // connection.
  if (pooled_buffers.size() >= kPooledBuffers || !SmallEnoughToPool(*buffers_)) return;
  // push_back may throw while growing the pool; the buffers are then freed with the connection.
  try {
    // The input is cleared so that the next connection starts without this one's unread bytes.
    buffers_->input.clear();
    pooled_buffers.push_back(std::move(buffers_));
  } catch (...) {
    // Not kept, then.
  }
}

bool Connection::Answer(RequestReader& reader, Target target, bool keep_alive) {
  try {
    Request request{reader.method(), reader.target(), reader.headers(), peer_host_};
    Context ctx(request, std::move(target), app_.logger(), buffers_->answer_parts);
    app_.Serve(ctx);
    // A HEAD answer is serialized without its body, and keep_alive decides the connection handling
    // written into the answer.
    SerializeAnswer(buffers_->answer, reader.version(), keep_alive, reader.method() == "HEAD", ctx);
    return true;
  } catch (...) {
    app_.diagnostics().Print("fault serving " + peer_host_ + ": " +
                             DescribeException(std::current_exception()));
    return false;
  }
}

void Connection::MakeRefusal(int status) { SerializeRefusal(buffers_->answer, status); }

void Connection::GiveBackSpareCapacity() {
  ConnectionBuffers& b = *buffers_;
  // The input is shrunk, not swapped, so bytes already received for a following request survive.
  // The other buffers are emptied outright.
  if (b.input.capacity() > kKeptCapacity) b.input.shrink_to_fit();
  if (b.request.text.capacity() > kKeptCapacity) std::string().swap(b.request.text);
  GiveBackAbove(b.request.fields);
  GiveBackAbove(b.request.headers);
  GiveBackAbove(b.answer_parts.headers);
  if (b.answer_parts.body.capacity() > kKeptCapacity) std::string().swap(b.answer_parts.body);
  if (b.answer.capacity() > kKeptCapacity) std::string().swap(b.answer);
}

}  // namespace tallyvane::web::detail
