// envelope-open --hosts: checks a fleet. Fetches and opens the envelope of
// every host of the list, writes one line per host to `out` as each is done,
// a progress line on `err` while it runs (only when `err` is a terminal) and
// the summary of shared identities on `err` at the end (and as JSON to
// --summary-json).
//
// Exit status: 0 when every host answered and no UUID or MAC address is
// shared; 1 when a host failed, an identity is shared, the settings cannot
// be read or the output cannot be written; 2 when the host list cannot be
// read, names no host or has a line that names no host, or the summary file
// cannot be created, so that nothing was checked.
#pragma once

#include <iosfwd>

#include "cmd/envelope-open/options.h"

namespace tallyvane::envelope_open {

int RunFleet(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool err_is_terminal);

}  // namespace tallyvane::envelope_open
