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

}  // namespace

Middleware RequestLogger(logs::Output& out) {
  auto pool = std::make_shared<logs::BufferPool>();
  return [&out, pool](Handler next) -> Handler {
    return [&out, pool, next = std::move(next)](Context& ctx) -> Status {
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
      auto lease = pool->Take();
      std::string& line = *lease;
      line.clear();
      logs::AppendAccessLine(line, entry);
      return out.Write(line);
    };
  };
}

}  // namespace tallyvane::web
