/*
 * Keeps the routes and middleware and runs them for each request. Use rebuilds the whole chain on
 * every call, so the first middleware added is outermost. Serve looks up the route, runs the chain
 * and passes a returned error to the HTTP error handler. Start creates the Server that calls Serve
 * for each parsed request.
 */
#include "web/app.h"

#include <thread>

#include "web/context.h"
#include "web/server.h"

namespace tallyvane::web {
namespace {

Status RunRoute(Context& ctx) { return ctx.RunRoute(); }

}  // namespace

App::App()
    : logger_(std::string(kLogPrefix), stdout_),
      diagnostics_(logger_.prefix(), stdout_),
      chain_(RunRoute) {}

App::~App() = default;

void App::Use(Middleware middleware) {
  middleware_.push_back(std::move(middleware));
  Handler chain = RunRoute;
  // Wrapping from the last added to the first: after Use(A) and Use(B), the chain is
  // A(B(RunRoute)).
  for (auto it = middleware_.rbegin(); it != middleware_.rend(); ++it) chain = (*it)(chain);
  chain_ = std::move(chain);
}

void App::Add(std::string_view method, std::string_view path, Handler handler) {
  router_.Add(method, path, std::move(handler));
}

Status App::Start(std::uint16_t port) {
  if (server_) return Error("server already started");
  // At least one thread, since hardware_concurrency may report 0.
  auto server = std::make_unique<Server>(*this, std::max(1u, std::thread::hardware_concurrency()));
  if (Status s = server->Listen(port); !s) return s;
  server->Run();
  // server_ is set only after a successful listen, so a failed Start leaves port() at 0 and
  // permits another Start.
  server_ = std::move(server);
  return Status::Ok();
}

std::uint16_t App::port() const { return server_ ? server_->port() : 0; }

void App::Serve(Context& ctx) {
  ctx.set_route(&router_.Find(ctx.method(), ctx.path()));
  Status result = chain_(ctx);
  if (!result) ctx.HandleError(result.error());
}

}  // namespace tallyvane::web
