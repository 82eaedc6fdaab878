#include "handlers.h"

#include <map>
#include <utility>

#include "common/commit_hash.h"
#include "logs/logger.h"
#include "web/http_error.h"

namespace tallyvane {

Sealer SealWith(encryption::Settings settings) {
  return [settings = std::move(settings)](const hostinfo::HostInfo& info) {
    return encryption::Encrypt(settings, info);
  };
}

Status handleHostInfo(web::Context& ctx, const Sealer& seal) {
  Result<std::string> sealed = seal(hostinfo::GetHostInfo());
  if (!sealed) {
    ctx.logger().Error(sealed.error());
    return web::HttpError(500);
  }
  return ctx.Json(200, encryption::EncryptEnvelope{std::move(*sealed)});
}

web::Handler HostInfoHandler(Sealer seal) {
  return [seal = std::move(seal)](web::Context& ctx) { return handleHostInfo(ctx, seal); };
}

Status handleVersion(web::Context& ctx) {
  return ctx.Json(
      200, std::map<std::string, std::string>{{"commit_hash", commitHash}, {"version", "1.0.0"}});
}

}  // namespace tallyvane
