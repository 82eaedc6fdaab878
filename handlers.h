// The two routes of the service: GET / answers the sealed host identity,
// GET /version the version and build commit. InstallApi (api.h) registers
// them:
//
//   app.GET("", HostInfoHandler(SealWith(settings)));   // served at "/"
//   app.GET("/version", handleVersion);
#pragma once

#include <functional>
#include <string>

#include "common/error.h"
#include "encryption/encryption.h"
#include "hostinfo/hostinfo.h"
#include "web/context.h"
#include "web/middleware.h"

namespace tallyvane {

// Seals the host identity into the envelope's bytes.
using Sealer = std::function<Result<std::string>(const hostinfo::HostInfo&)>;

// Encrypt under `settings` (copied; they stay as they are while serving).
Sealer SealWith(encryption::Settings settings);

// GET /: seals the cached identity afresh and answers 200 with the
// EncryptEnvelope. A sealing error goes to the levelled logger at error
// level and the request fails with 500.
Status handleHostInfo(web::Context& ctx, const Sealer& seal);

// handleHostInfo bound to `seal`, ready for App::GET.
web::Handler HostInfoHandler(Sealer seal);

// GET /version: {"commit_hash":"<commitHash>","version":"1.0.0"}.
Status handleVersion(web::Context& ctx);

}  // namespace tallyvane
