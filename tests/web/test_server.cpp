/*
 * Sets up the shared test server. The constructor points the App's logger at the in-memory error
 * log and picks the access output. It then installs the service's API and the test-only routes,
 * and starts on port 0. A failed start is recorded as a non-fatal test failure, so the test goes
 * on with port() at 0. ErrorLines and AccessLines read the logs back by splitting the in-memory
 * outputs into lines.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "api.h"
#include "web/context.h"

namespace tallyvane::web::testing {

encryption::Settings TestSettings() {
  return {"0123456789abcdefghijklmnopqrstuv", "nonce-12byte", "associated-data-of-33-bytes-long!"};
}

TestServer::TestServer(Options options) {
  logs::Output& errors = error_log_;
  // An explicit access_output wins. Otherwise one_log sends access lines into the error log, so
  // both kinds interleave in one buffer, and the default uses a separate access log.
  logs::Output& access = options.access_output
                             ? *options.access_output
                             : (options.one_log ? static_cast<logs::Output&>(error_log_)
                                                : static_cast<logs::Output&>(access_log_));
  app_.logger().SetOutput(errors);
  InstallApi(app_, std::move(options.seal), access);
  // Test-only routes: a fault before and after the answer.
  app_.GET("/fault", [](Context&) -> Status { throw std::runtime_error("boom"); });
  // Writes a 202 answer first and then throws, so tests can see how a fault is handled once an
  // answer already exists.
  app_.GET("/answer-then-fault", [](Context& ctx) -> Status {
    (void)ctx.Json(202, std::string("accepted"));
    throw std::runtime_error("late boom");
  });
  // An answer too large for a socket to take in one write.
  app_.GET("/large", [](Context& ctx) -> Status { return ctx.Json(200, LargeText()); });
  Status started = app_.Start(0);
  if (!started) ADD_FAILURE() << started.error().message();
}

const std::string& LargeText() {
  // 4 << 20 is 4194304 bytes of 'x', built once on first use and shared by the route and the tests
  // that compare against it.
  static const std::string text(4 << 20, 'x');
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A final line without a line feed runs to the last byte and is kept as it is. Empty text
    // yields no lines at all.
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> TestServer::ErrorLines() const {
  return SplitLines(error_log_.contents());
}

std::vector<std::string> TestServer::AccessLines() const {
  return SplitLines(access_log_.contents());
}

}  // namespace tallyvane::web::testing
