// The request logger: one access-log line per request that reaches it.
//
//   app.Use(RequestLogger(access_log_output));
//
// It runs the rest of the chain, hands an error it returns to the HTTP
// error handler at once (so the answer, and its status, exist before the
// line is made), then formats the line into a pooled buffer and writes it
// with one Write. Its result is that write's result, never the handler's
// error, so the error is not answered twice.
#pragma once

#include "logs/output.h"
#include "web/middleware.h"

namespace tallyvane::web {

// `out` must outlive every request served through the returned layer.
Middleware RequestLogger(logs::Output& out);

}  // namespace tallyvane::web
