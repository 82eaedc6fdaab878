/*
 * Hands out string buffers for reuse. Take pops a free buffer under the mutex, or creates one with
 * 256 bytes reserved; in either case the buffer is cleared. The Lease destructor gives it back
 * through Return, which drops buffers whose capacity is over 64 KiB.
 */
#include "logs/buffer_pool.h"

namespace tallyvane::logs {

BufferPool::Lease BufferPool::Take() {
  std::unique_ptr<std::string> buffer;
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (buffer == nullptr) {
    buffer = std::make_unique<std::string>();
    buffer->reserve(kInitialCapacity);
  }
  buffer->clear();
  return Lease(this, std::move(buffer));
}

void BufferPool::Return(std::unique_ptr<std::string> buffer) {
  if (buffer->capacity() > kMaxKeptCapacity) return;
  std::lock_guard lock(mu_);
  free_.push_back(std::move(buffer));
}

}  // namespace tallyvane::logs
