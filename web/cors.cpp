/*
 * Builds the CORS middleware as a wrapper around the next handler. Requests with no Origin header
 * pass on, except OPTIONS, which ends here with 204.
 */
#include "web/cors.h"

#include "web/context.h"

namespace tallyvane::web {

Middleware Cors() {
  return [](Handler next) -> Handler {
    return [next = std::move(next)](Context& ctx) -> Status {
      // Added before any branch, so every path below carries it.
      ctx.AddHeader("Vary", "Origin");
      bool preflight = ctx.method() == "OPTIONS";
      if (ctx.Header("Origin").empty()) {
        if (preflight) return ctx.NoContent(204);
        return next(ctx);
      }
      if (!preflight) {
        ctx.SetHeader("Access-Control-Allow-Origin", "*");
        return next(ctx);
      }
      ctx.AddHeader("Vary", "Access-Control-Request-Method");
      ctx.AddHeader("Vary", "Access-Control-Request-Headers");
      ctx.SetHeader("Access-Control-Allow-Origin", "*");
      ctx.SetHeader("Access-Control-Allow-Methods", "GET,HEAD,PUT,PATCH,POST,DELETE");
      std::string_view requested = ctx.Header("Access-Control-Request-Headers");
      // The requested headers go back unchanged; with none requested the header is left out.
      if (!requested.empty()) ctx.SetHeader("Access-Control-Allow-Headers", requested);
      return ctx.NoContent(204);
    };
  };
}

}  // namespace tallyvane::web
