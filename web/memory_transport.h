// Serves raw request bytes without a network, through the same connection
// code as the sockets: parsing, routing, the middleware chain and answer
// writing. For fuzz targets and tests.
//
//   web::App app;  ... set up as for Start, but not started ...
//   std::string answers = web::ServeBytes(app, "GET /version HTTP/1.1\r\nHost: x\r\n\r\n");
#pragma once

#include <string>
#include <string_view>

namespace tallyvane::web {

class App;

// Feeds `input` to one connection as if a peer at `peer_host` had sent it
// and then closed its side; returns every byte the server wrote back. An
// exception that escapes the connection is thrown from here.
std::string ServeBytes(App& app, std::string_view input, std::string_view peer_host = "192.0.2.1");

}  // namespace tallyvane::web
