// The service's HTTP API as every server of it is set up: the program, the
// HTTP tests, the benchmark server and the HTTP fuzz target all serve
// through this one chain and these routes.
//
//   web::App app;
//   app.logger().SetOutput(error_log);
//   InstallApi(app, SealWith(settings), access_log);
//   app.GET("/test-only", handler);   // a test adds its own routes after
//
// The middleware chain, the first layer outermost: recovery, CORS, the
// request logger writing to `access_log`, recovery. The routes: GET / (the
// sealed host identity, see handlers.h) and GET /version.
#pragma once

#include "handlers.h"
#include "logs/output.h"
#include "web/app.h"

namespace tallyvane {

// `access_log` must outlive every request `app` serves. `seal` makes the
// envelope of GET /; a test may hand in one that fails.
void InstallApi(web::App& app, Sealer seal, logs::Output& access_log);

}  // namespace tallyvane
