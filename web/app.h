// The HTTP server instance: the router, the middleware chain, the levelled
// logger, the diagnostics logger and the HTTP server underneath.
//
//   web::App app;                          // logger prefix "web", on stdout
//   app.logger().SetOutput(error_log);
//   app.Use(web::Recover());               // first: the outermost layer
//   app.Use(web::Cors());
//   app.Use(web::RequestLogger(access_log));
//   app.Use(web::Recover());               // last: wraps the routed handler
//   app.GET("", handleHostInfo);           // served at "/"
//   if (Status s = app.Start(18080); !s) return s;   // bound, serving
//
// Set everything up before Start; once serving, the routes and the chain
// are only read. Start binds the listener before it returns and then serves
// on a pool of threads (one per core) until the App is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "logs/diagnostics.h"
#include "logs/logger.h"
#include "logs/output.h"
#include "web/middleware.h"
#include "web/router.h"

namespace tallyvane::web {

class Context;
class Server;

// The prefix word of the HTTP layer's error-log lines and diagnostics.
inline constexpr std::string_view kLogPrefix = "web";

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The levelled logger, prefix "web", threshold error; writes to standard
  // output until given another output.
  logs::Logger& logger() { return logger_; }
  // The server's own problems, as "web: <text>" lines on standard output
  // until given another output.
  logs::Diagnostics& diagnostics() { return diagnostics_; }

  // Adds a layer inside those added before.
  void Use(Middleware middleware);
  void GET(std::string_view path, Handler handler) { Add("GET", path, std::move(handler)); }
  void Add(std::string_view method, std::string_view path, Handler handler);

  // Listens on every local address (IPv6 and IPv4 on one socket, IPv4 alone
  // when the host has no IPv6) at `port`, 0 for a free one, and serves in
  // threads of its own. Fails, e.g. "listen tcp :18080: bind: address
  // already in use", without serving anything; fails when already started.
  // On Linux it first raises the process's soft limit on open files to the
  // hard limit, since every connection takes one.
  Status Start(std::uint16_t port);
  // The bound port once Start succeeded, else 0.
  std::uint16_t port() const;

  // Serves one parsed request: route lookup, the chain, and the HTTP error
  // handler for an error the chain returns. Called by the transport.
  void Serve(Context& ctx);

 private:
  logs::StdoutOutput stdout_;
  logs::Logger logger_;
  logs::Diagnostics diagnostics_;
  Router router_;
  std::vector<Middleware> middleware_;
  Handler chain_;
  std::unique_ptr<Server> server_;  // last: stops serving before the rest goes
};

}  // namespace tallyvane::web
