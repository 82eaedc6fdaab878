// A served App set up as the service sets it up (InstallApi: the chain and
// GET / and GET /version), plus test-only routes, on a free loopback port,
// with both logs kept in memory.
//
// Test-only routes: GET /fault, /answer-then-fault (a fault before and
// after the answer), /large (an answer of over 4 MiB).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encryption/encryption.h"
#include "handlers.h"
#include "logs/output.h"
#include "web/app.h"

namespace tallyvane::web::testing {

// Envelope settings of the right sizes, for tests only.
encryption::Settings TestSettings();

class TestServer {
 public:
  struct Options {
    Sealer seal = SealWith(TestSettings());
    // Both logs into one output, so the order of their lines shows.
    bool one_log = false;
    // Replaces the access-log output (e.g. one that fails or throws).
    logs::Output* access_output = nullptr;
  };

  TestServer() : TestServer(Options()) {}
  explicit TestServer(Options options);

  std::uint16_t port() const { return app_.port(); }
  web::App& app() { return app_; }

  // The lines written so far, each with its line feed.
  std::vector<std::string> ErrorLines() const;
  std::vector<std::string> AccessLines() const;

 private:
  logs::MemoryOutput error_log_;
  logs::MemoryOutput access_log_;
  web::App app_;
};

std::vector<std::string> SplitLines(const std::string& text);

// The JSON string GET /large answers with: 4 MiB of "x".
const std::string& LargeText();

}  // namespace tallyvane::web::testing
