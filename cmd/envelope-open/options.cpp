/*
 * Turns envelope-open's command line into Options. ParseArgs walks the arguments once, storing
 * each option's value and handing numeric and format values to small parsers that return an Error
 * naming the option's valid range. It remembers the first fleet-only option it sees so that
 * CheckCombination can, after the walk, refuse that option without --hosts, or refuse an envelope
 * file given with --hosts. kUsage holds the help text.
 */
#include "cmd/envelope-open/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tallyvane::envelope_open {

const char kUsage[] =
    "usage: envelope-open [--settings FILE] [ENVELOPE_FILE]\n"
    "       envelope-open --hosts FILE|- [--settings FILE] [--format json|csv]\n"
    "                     [--parallel N] [--timeout SECONDS] [--summary-json FILE]\n"
    "Opens an envelope (the JSON body of tallyvane's GET /) with the envelope\n"
    "settings and prints the host identity JSON it holds; with --hosts, fetches\n"
    "and opens the envelope of every host of a list and reports shared identities.\n"
    "  --settings FILE      settings file (default: tallyvane.conf)\n"
    "  ENVELOPE_FILE        file holding the envelope; standard input when absent or \"-\"\n"
    "  --hosts FILE|-       host list: one host, host:port, [IPv6] or [IPv6]:port a line\n"
    "                       (port 18080 unless given; '#' starts a comment)\n"
    "  --format json|csv    one JSON object (default) or one CSV record per host\n"
    "  --parallel N         hosts checked at once (default 64, at most 10000)\n"
    "  --timeout SECONDS    limit for connecting and for the answer (default 5)\n"
    "  --summary-json FILE  also write the end summary to FILE as JSON\n"
    "Exit status: 0 opened (with --hosts: every host answered and no identity is\n"
    "shared), 1 not opened (a host failed or an identity is shared), 2 wrong usage.\n";

namespace {

// from_chars into an unsigned type accepts no sign, so "-3" and "+3" fail, as does the empty text
// passed when --parallel is the last argument; trailing characters such as "8x" fail the end
// check.
Result<std::size_t> ParseParallel(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxParallel) {
    return Error("--parallel needs a whole number from 1 to " + std::to_string(kMaxParallel));
  }
  return value;
}

// Seconds as a decimal number, kept to the millisecond.
Result<std::chrono::milliseconds> ParseTimeout(std::string_view text) {
  // Only fixed notation is parsed, so "1e3" stops at "1" and fails the end check. Example: "2.5"
  // gives 2500 ms, while "0.0004" rounds to 0 ms and is refused by ms < 1, as is any negative
  // value.
  double seconds = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  const long long ms = ec == std::errc() ? std::llround(seconds * 1000) : 0;
  // The upper bound is tested on seconds, not on ms: "3600.0004" rounds to 3600000 ms but is still
  // refused.
  if (ec != std::errc() || end != text.data() + text.size() || ms < 1 || seconds > 3600) {
    return Error("--timeout needs seconds: a number from 0.001 to 3600");
  }
  return std::chrono::milliseconds(ms);
}

Result<OutputFormat> ParseFormat(std::string_view text) {
  // "jsonl" is accepted as another name for the same JSON-lines output.
  if (text == "json" || text == "jsonl") return OutputFormat::kJsonLines;
  if (text == "csv") return OutputFormat::kCsv;
  return Error("--format needs json or csv");
}

// `fleet_flag`: the first option given that only a fleet check takes, or null.
Status CheckCombination(const Options& options, const char* fleet_flag, bool have_file) {
  if (options.hosts_path && have_file) {
    return Error("an envelope file cannot be given with --hosts");
  }
  // Only the first fleet-only option is named: "--timeout 3 --format csv" without --hosts reports
  // "--timeout needs --hosts".
  if (!options.hosts_path && fleet_flag) return Error(std::string(fleet_flag) + " needs --hosts");
  return Status::Ok();
}

}  // namespace

Result<Options> ParseArgs(const std::vector<std::string>& args) {
  Options options;
  const char* fleet_flag = nullptr;
  bool have_file = false;
  // A value-taking option consumes the next argument through ++i; has_value guards that index, so
  // an option given last reports its own error instead of reading past the end.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    auto note_fleet_flag = [&](const char* name) {
      if (!fleet_flag) fleet_flag = name;
    };
    // --help only sets a flag and parsing goes on, so a later bad argument still yields an error.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--settings") {
      if (!has_value) return Error("--settings needs a file name");
      options.settings_path = args[++i];
    } else if (arg == "--hosts") {
      if (!has_value) return Error("--hosts needs a file name, or - for standard input");
      // Unlike --settings, where a later value replaces an earlier one, a second --hosts is an
      // error.
      if (options.hosts_path) return Error("--hosts is given more than once");
      options.hosts_path = args[++i];
    } else if (arg == "--format") {
      if (!has_value) return Error("--format needs json or csv");
      Result<OutputFormat> format = ParseFormat(args[++i]);
      if (!format) return format.error();
      options.format = *format;
      note_fleet_flag("--format");
    } else if (arg == "--parallel") {
      Result<std::size_t> parallel = ParseParallel(has_value ? args[++i] : "");
      if (!parallel) return parallel.error();
      options.parallel = *parallel;
      note_fleet_flag("--parallel");
    } else if (arg == "--timeout") {
      Result<std::chrono::milliseconds> timeout = ParseTimeout(has_value ? args[++i] : "");
      if (!timeout) return timeout.error();
      options.timeout = *timeout;
      note_fleet_flag("--timeout");
    } else if (arg == "--summary-json") {
      if (!has_value) return Error("--summary-json needs a file name");
      options.summary_json_path = args[++i];
      note_fleet_flag("--summary-json");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Error("unknown option " + arg);
    } else if (have_file) {
      return Error("more than one envelope file");
    } else {
      options.envelope_path = arg;
      have_file = true;
    }
  }
  // The check runs after the whole walk because --hosts may come after the fleet-only options or
  // the file it governs.
  if (Status combined = CheckCombination(options, fleet_flag, have_file); !combined) {
    return combined.error();
  }
  return options;
}

}  // namespace tallyvane::envelope_open
