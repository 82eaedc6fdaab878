// Reusable line buffers shared by every thread that formats log lines, so a
// line is built without allocating once the pool has warmed up.
//
//   BufferPool::Lease lease = pool.Take();  // empty, 256 bytes reserved at first
//   std::string& line = *lease;
//   line.append(...);
//   out.Write(line);                        // the buffer goes back on destruction
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tallyvane::logs {

class BufferPool {
 public:
  static constexpr std::size_t kInitialCapacity = 256;
  // A buffer that grew beyond this is dropped on return rather than kept, so
  // one huge line does not pin its memory for the life of the process.
  static constexpr std::size_t kMaxKeptCapacity = 64 * 1024;

  // One buffer, owned by the holder until the lease ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), buffer_(std::move(other.buffer_)) {}
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease() {
      if (pool_ != nullptr) pool_->Return(std::move(buffer_));
    }

    std::string& operator*() const { return *buffer_; }
    std::string* operator->() const { return buffer_.get(); }

   private:
    friend class BufferPool;
    Lease(BufferPool* pool, std::unique_ptr<std::string> buffer)
        : pool_(pool), buffer_(std::move(buffer)) {}

    BufferPool* pool_;
    std::unique_ptr<std::string> buffer_;
  };

  BufferPool() = default;
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // An empty buffer: a returned one if any is free, else a new one.
  Lease Take();

 private:
  void Return(std::unique_ptr<std::string> buffer);

  std::mutex mu_;
  std::vector<std::unique_ptr<std::string>> free_;
};

}  // namespace tallyvane::logs
