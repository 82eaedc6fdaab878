// The two routes of the service: GET / answers the sealed host identity,
// GET /version the version and build commit. InstallApi (api.h) registers
// them:
//
//   app.GET("", HostInfoHandler(SealWith(settings)));   // served at "/"
//   app.GET("/version", handleVersion);
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "encryption/encryption.h"
#include "hostinfo/hostinfo.h"
#include "web/context.h"
#include "web/middleware.h"

namespace tallyvane {

// Seals the host identity into the envelope's bytes, appending them to a
// buffer the caller reuses. Made by SealWith, or from any function that
// returns the bytes (tests make failing ones).
class Sealer {
 public:
  using Append = std::function<Status(const hostinfo::HostInfo&, std::string& out)>;

  explicit Sealer(Append append) : append_(std::move(append)) {}

  template <class F>
    requires std::is_invocable_r_v<Result<std::string>, const F&, const hostinfo::HostInfo&>
  Sealer(F seal)  // NOLINT: implicit, as the function it wraps
      : append_([seal = std::move(seal)](const hostinfo::HostInfo& info, std::string& out) {
          Result<std::string> sealed = seal(info);
          if (!sealed) return Status(sealed.error());
          out.append(*sealed);
          return Status::Ok();
        }) {}

  Status operator()(const hostinfo::HostInfo& info, std::string& out) const {
    return append_(info, out);
  }

 private:
  Append append_;
};

// Encrypt under `settings` (copied; they stay as they are while serving),
// with the cipher set up once (encryption::EnvelopeSealer).
Sealer SealWith(const encryption::Settings& settings);

// GET /: seals the cached identity afresh and answers 200 with the
// EncryptEnvelope. A sealing error goes to the levelled logger at error
// level and the request fails with 500.
Status handleHostInfo(web::Context& ctx, const Sealer& seal);

// handleHostInfo bound to `seal`, ready for App::GET.
web::Handler HostInfoHandler(Sealer seal);

// GET /version: {"commit_hash":"<commitHash>","version":"1.0.0"}.
Status handleVersion(web::Context& ctx);

}  // namespace tallyvane
