#include "web/memory_transport.h"

// GCC 12 mistakes Asio's recycling allocator for coroutine frames (its own
// operator new and delete) for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <exception>

#include "web/connection.h"

namespace tallyvane::web {

using namespace detail;
using MemoryStream = beast::test::stream;

namespace {

net::awaitable<void> CloseMemory(MemoryStream& stream, bool /*linger*/) {
  stream.close();
  co_return;
}

net::awaitable<void> Serve(MemoryStream& stream, std::string peer, App& app) {
  co_await ServeConnection(stream, std::move(peer), app, CloseMemory);
}

}  // namespace

std::string ServeBytes(App& app, std::string_view input, std::string_view peer_host) {
  net::io_context ioc(1);
  MemoryStream server(ioc);
  MemoryStream client(ioc);
  server.connect(client);
  server.append(beast::string_view(input.data(), input.size()));
  server.close_remote();  // the peer sends nothing more
  // A fault that escapes the connection reaches the caller, out of run().
  net::co_spawn(ioc, Serve(server, std::string(peer_host), app), [](std::exception_ptr fault) {
    if (fault) std::rethrow_exception(fault);
  });
  ioc.run();
  std::string out(client.str());
  return out;
}

}  // namespace tallyvane::web
