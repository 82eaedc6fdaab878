// A tallyvane HTTP server for benchmarks: the service's chain and routes
// with fixed benchmark settings, both logs in files, on a given port.
//
//   bench_server <port> <access log> <error log>
//
// Prints "listening on <port>" once bound and serves until killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "api.h"
#include "common/file.h"
#include "logs/output.h"
#include "web/app.h"

using namespace tallyvane;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_server <port> <access log> <error log>\n");
    return 2;
  }
  Result<File> access_file = File::Open(argv[2], File::Mode::kAppend);
  Result<File> error_file = File::Open(argv[3], File::Mode::kAppend);
  if (!access_file || !error_file) {
    std::fprintf(stderr, "cannot open the log files\n");
    return 1;
  }
  logs::FileOutput access(std::move(*access_file));
  logs::FileOutput errors(std::move(*error_file));

  // Benchmark-only settings of the right sizes; never a deployment's.
  encryption::Settings settings{"bench-key-bench-key-bench-key-32", "bench-nonce!",
                                "bench-associated-data-of-33-bytes"};
  web::App app;
  app.logger().SetOutput(errors);
  InstallApi(app, SealWith(settings), access);
  Status started = app.Start(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message().c_str());
    return 1;
  }
  std::printf("listening on %u\n", app.port());
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
