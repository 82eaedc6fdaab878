/*
 * Builds the service's two handlers. SealWith makes one EnvelopeSealer that every copy of the
 * returned Sealer shares. handleHostInfo seals the identity into a per-thread buffer and answers
 * the envelope. handleVersion answers a fixed two-member map.
 */
#include "handlers.h"

#include <map>
#include <memory>
#include <utility>

#include "common/commit_hash.h"
#include "logs/logger.h"
#include "web/http_error.h"

namespace tallyvane {

Sealer SealWith(const encryption::Settings& settings) {
  auto sealer = std::make_shared<const encryption::EnvelopeSealer>(settings);
  return Sealer([sealer](const hostinfo::HostInfo& info, std::string& out) {
    return sealer->Encrypt(info, out);
  });
}

Status handleHostInfo(web::Context& ctx, const Sealer& seal) {
  // Cleared on each request instead of being re-created, so the capacity it has grown to is
  // reused.
  thread_local std::string sealed;  // kept for the thread's next request
  sealed.clear();
  if (Status s = seal(hostinfo::GetHostInfo(), sealed); !s) {
    ctx.logger().Error(s.error());
    return web::HttpError(500);
  }
  return ctx.Json(200, encryption::EncryptEnvelopeView{sealed});
}

web::Handler HostInfoHandler(Sealer seal) {
  return [seal = std::move(seal)](web::Context& ctx) { return handleHostInfo(ctx, seal); };
}

Status handleVersion(web::Context& ctx) {
  return ctx.Json(
      200, std::map<std::string, std::string>{{"commit_hash", commitHash}, {"version", "1.0.0"}});
}

}  // namespace tallyvane
