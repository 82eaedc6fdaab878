// The network side of a fleet check: fetches GET / from every host of a
// list, at most `parallel` at once, and opens each envelope.
//
//   CheckHosts(list.hosts, settings, {64, std::chrono::seconds(5)},
//              [&](std::size_t index, HostOutcome outcome) { ... }, /*tick=*/{});
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "cmd/envelope-open/fleet_report.h"
#include "cmd/envelope-open/host_list.h"
#include "encryption/encryption.h"

namespace tallyvane::envelope_open {

struct CheckOptions {
  std::size_t parallel = 64;
  // Applies twice per host: to connecting (every address of the host
  // together), then to sending the request and reading the answer.
  std::chrono::milliseconds timeout{5000};
};

// Called on the thread that runs CheckHosts, once per host as it finishes.
using HostDone = std::function<void(std::size_t index, HostOutcome outcome)>;

// Checks every host and returns when all are done. Names are looked up on a
// few threads of their own (the system resolver keeps its own time limits);
// addresses are used as written. `tick`, when set, is called about five
// times a second while hosts remain. Per-host errors name the step that
// failed: "cannot resolve web1: no such host", "cannot connect to
// 192.0.2.7:18080: connection refused", "no answer within 5 s",
// "HTTP status 404, expected 200", the envelope's own errors, ...
void CheckHosts(const std::vector<HostEntry>& hosts, const encryption::Settings& settings,
                const CheckOptions& options, const HostDone& done,
                const std::function<void()>& tick);

// "5 s", "0.5 s", "1.25 s".
std::string FormatSeconds(std::chrono::milliseconds duration);

}  // namespace tallyvane::envelope_open
