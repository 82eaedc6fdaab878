// The HTTP/1.x transport under an App: accepts connections and serves each
// on a task of its own, requests one after another, over Boost.Beast. Used
// by App::Start; nothing else needs it.
//
// Behaviour: no read, write or idle time limits; TCP keep-alive probes
// after 3 minutes idle, every 3 minutes; request headers up to 1 MiB (431
// and close beyond); bodies drained unread up to 512 KiB (beyond, the
// answer says "Connection: close" and the connection ends); malformed
// requests 400 and close; answers carry the handler's headers plus Date
// and Content-Length. A connection that ends while the peer may still be
// sending shuts its sending side and reads and drops the rest for a while,
// so that the peer gets its answer and an orderly end rather than a reset.
// A fault that escapes a connection ends that connection alone and is
// reported through the diagnostics; the accept loop reports and retries
// whatever fails. Listen raises the soft limit on open files to the hard
// limit (Linux).
#pragma once

#include <cstdint>
#include <memory>

#include "common/error.h"

namespace tallyvane::web {

class App;

class Server {
 public:
  // Serves on `threads` threads once Run is called.
  Server(App& app, unsigned threads);
  // Stops accepting and serving, cuts the open connections, joins threads.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on every local address at `port`.
  Status Listen(std::uint16_t port);
  // Starts serving in the background threads; returns at once.
  void Run();
  std::uint16_t port() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyvane::web
