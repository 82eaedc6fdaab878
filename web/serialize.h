// The bytes of the transport's answers, written here rather than through
// Beast's message types so that the header lines are exactly the handler's
// plus Date, Content-Length and, where the connection's fate needs saying,
// Connection. Each call replaces what `out` holds and keeps its capacity.
//
//   SerializeAnswer(out, reader.version(), keep_alive, method == "HEAD", ctx);
//   SerializeRefusal(out, 431);   // "HTTP/1.1 431 Request Header Fields Too Large", closing
//
// Pure logic apart from the clock of the Date header.
#pragma once

#include <string>

namespace tallyvane::web {
class Context;
}

namespace tallyvane::web::detail {

// The answer that `ctx` holds, to a request of HTTP `version` (10 or 11).
// A HEAD answer announces the body's length but carries no body; 1xx, 204
// and 304 answers have neither. Says "Connection: close" unless
// `keep_alive`, and "Connection: keep-alive" to an HTTP/1.0 request that
// keeps the connection.
void SerializeAnswer(std::string& out, int version, bool keep_alive, bool head, Context& ctx);

// A plain-text answer of the transport itself (400, 431, 505), after which
// the connection closes.
void SerializeRefusal(std::string& out, int status);

}  // namespace tallyvane::web::detail
