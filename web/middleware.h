// Handlers and middleware: a request is served by a chain of functions over
// its Context, each layer wrapping the next.
//
//   Middleware timing = [](Handler next) -> Handler {
//     return [next](Context& ctx) -> Status {
//       Status s = next(ctx);   // the rest of the chain
//       ...
//       return s;
//     };
//   };
//
// A handler answers through the context and returns success, or returns an
// error (usually an HttpError) that the HTTP error handler turns into the
// answer.
#pragma once

#include <functional>

#include "common/error.h"

namespace tallyvane::web {

class Context;

using Handler = std::function<Status(Context&)>;
using Middleware = std::function<Handler(Handler next)>;

}  // namespace tallyvane::web
