/*
 * Checks the logging support pieces: BufferPool leases, Diagnostics lines and MemoryOutput's
 * failures on request.
 */
#include <gtest/gtest.h>

#include <string>

#include "logs/buffer_pool.h"
#include "logs/diagnostics.h"
#include "logs/output.h"

namespace tallyvane::logs {
namespace {

TEST(BufferPool, ReusesReturnedBuffersEmptied) {
  BufferPool pool;
  const std::string* first_buffer;
  {
    BufferPool::Lease a = pool.Take();
    EXPECT_TRUE(a->empty());
    EXPECT_GE(a->capacity(), BufferPool::kInitialCapacity);
    BufferPool::Lease b = pool.Take();
    // While a is leased, Take hands out a different buffer.
    EXPECT_NE(&*a, &*b);  // a buffer belongs to one line at a time
    a->append("left over");
    first_buffer = &*a;
  }
  BufferPool::Lease again = pool.Take();
  BufferPool::Lease other = pool.Take();
  // Both buffers come back after their leases end, in either order, and are emptied.
  EXPECT_TRUE(&*again == first_buffer || &*other == first_buffer);
  EXPECT_TRUE(again->empty());
  EXPECT_TRUE(other->empty());
}

TEST(BufferPool, DropsBuffersThatGrewHuge) {
  BufferPool pool;
  const std::string* huge;
  {
    BufferPool::Lease lease = pool.Take();
    lease->assign(BufferPool::kMaxKeptCapacity + 1, 'x');
    huge = &*lease;
  }
  BufferPool::Lease next = pool.Take();
  // A buffer grown past kMaxKeptCapacity is not handed out again at that size.
  EXPECT_LE(next->capacity(), BufferPool::kMaxKeptCapacity);
  (void)huge;
}

TEST(Diagnostics, OnePrefixedLinePerMessage) {
  MemoryOutput out;
  Diagnostics diag("web", out);
  diag.Print("accept tcp [::]:18080: too many open files");
  // A message that already ends in a line feed gets no second one; an empty message still gives
  // "web: \n".
  diag.Print("already ended\n");
  diag.Print("");
  EXPECT_EQ(out.contents(),
            "web: accept tcp [::]:18080: too many open files\n"
            "web: already ended\n"
            "web: \n");
  EXPECT_EQ(out.write_count(), 3u);
}

TEST(MemoryOutput, FailsWritesOnRequest) {
  MemoryOutput out;
  ASSERT_TRUE(out.Write("a\n"));
  out.FailWrites("write accesslog.log: no space left on device");
  // While failing, Write returns the given error and stores nothing; FailWrites("") restores
  // normal writes.
  Status s = out.Write("b\n");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "write accesslog.log: no space left on device");
  out.FailWrites("");
  ASSERT_TRUE(out.Write("c\n"));
  EXPECT_EQ(out.contents(), "a\nc\n");
}

}  // namespace
}  // namespace tallyvane::logs
