#include "web/request_logger.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <string>

#include "logs/access_line.h"
#include "logs/buffer_pool.h"
#include "web/context.h"

namespace tallyvane::web {
namespace {

// The body length the request declares; 0 when it declares none. The
// transport has already refused a Content-Length that is not a number.
std::int64_t DeclaredLength(std::string_view content_length) {
  std::int64_t n = 0;
  std::from_chars(content_length.data(), content_length.data() + content_length.size(), n);
  return n;
}

// The line of the request being logged: one buffer per thread, reused, so
// that neither an allocation nor a lock comes with a line. One that a huge
// line made grow goes.
Status WriteLine(logs::Output& out, const logs::AccessEntry& entry) {
  thread_local std::string line;
  line.clear();
  logs::AppendAccessLine(line, entry);
  Status written = out.Write(line);
  if (line.capacity() > logs::BufferPool::kMaxKeptCapacity) std::string().swap(line);
  return written;
}

}  // namespace

Middleware RequestLogger(logs::Output& out) {
  return [&out](Handler next) -> Handler {
    return [&out, next = std::move(next)](Context& ctx) -> Status {
      auto start = std::chrono::steady_clock::now();
      Status result = next(ctx);
      if (!result) ctx.HandleError(result.error());
      auto stop = std::chrono::steady_clock::now();

      std::string_view id = ctx.Header("X-Request-ID");
      if (id.empty()) id = ctx.ResponseHeader("X-Request-ID");
      logs::AccessEntry entry{
          .id = id,
          .remote_ip = logs::ClientAddress(ctx.Header("X-Forwarded-For"), ctx.Header("X-Real-IP"),
                                           ctx.peer_host()),
          .host = ctx.host(),
          .method = ctx.method(),
          .uri = ctx.target(),
          .user_agent = ctx.Header("User-Agent"),
          .status = ctx.status(),
          .error = result ? std::string_view() : std::string_view(result.error().message()),
          .latency = std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start),
          .bytes_in = DeclaredLength(ctx.Header("Content-Length")),
          .bytes_out = ctx.bytes_out(),
      };
      return WriteLine(out, entry);
    };
  };
}

}  // namespace tallyvane::web
