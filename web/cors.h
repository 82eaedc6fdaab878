// The CORS layer with the default configuration: every origin allowed and
// answered with "*", methods GET,HEAD,PUT,PATCH,POST,DELETE, the requested
// headers of a preflight copied back, no credentials, no max age.
//
//   app.Use(Cors());
//
// Every answer gets "Vary: Origin". Any OPTIONS request is a preflight and
// is answered here with 204 and no body; it goes no further down the chain.
#pragma once

#include "web/middleware.h"

namespace tallyvane::web {

Middleware Cors();

}  // namespace tallyvane::web
