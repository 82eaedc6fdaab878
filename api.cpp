/*
 * Installs the middleware chain, outermost layer first, and the two GET routes on `app`; `seal` is
 * moved into the root route's handler.
 */
#include "api.h"

#include <utility>

#include "web/cors.h"
#include "web/recover.h"
#include "web/request_logger.h"

namespace tallyvane {

void InstallApi(web::App& app, Sealer seal, logs::Output& access_log) {
  app.Use(web::Recover());
  app.Use(web::Cors());
  app.Use(web::RequestLogger(access_log));
  app.Use(web::Recover());

  app.GET("", HostInfoHandler(std::move(seal)));
  app.GET("/version", handleVersion);
}

}  // namespace tallyvane
