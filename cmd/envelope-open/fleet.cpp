/*
 * Runs a fleet check from the host list to the exit status. LoadHostList reads and validates the
 * list and reports its problems. RunFleet then loads the settings, opens the summary file if one
 * is asked for, and hands the hosts to CheckHosts. Each outcome is printed as soon as its host is
 * done, while a Progress line is redrawn on `err` between host lines. The outcomes, kept in list
 * order, are summarized at the end into the text on `err` and the optional JSON file.
 */
#include "cmd/envelope-open/fleet.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/envelope-open/fleet_check.h"
#include "cmd/envelope-open/fleet_report.h"
#include "cmd/envelope-open/host_list.h"
#include "cmd/envelope-open/input.h"
#include "cmd/envelope-open/platform.h"
#include "common/file.h"
#include "encryption/settings.h"

namespace tallyvane::envelope_open {
namespace {

// The host list is read into memory whole, up to 64 MiB.
constexpr std::size_t kMaxHostListSize = 64 << 20;
// Caps the error lines printed for a bad host list; the rest are only counted.
constexpr std::size_t kMalformedLinesShown = 20;

// The progress line on a terminal: redrawn in place on each tick, wiped
// before a host line goes out so that the two never mix on one screen line.
class Progress {
 public:
  Progress(std::ostream& err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total), start_(std::chrono::steady_clock::now()) {}

  void Count(bool ok) {
    ++done_;
    if (!ok) ++failed_;
  }

  // Pads with spaces up to the widest line drawn so far, so a shorter line leaves no leftover
  // characters: after a 30-character line, a 27-character one gets 3 spaces.
  void Draw() {
    if (!shown_) return;
    const std::string line =
        ProgressLine(done_, total_, failed_, std::chrono::steady_clock::now() - start_);
    err_ << '\r' << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ');
    err_.flush();
    width_ = std::max(width_, line.size());
    visible_ = true;
  }

  // Blanks the widest line drawn and returns the cursor to the line start, so the next host line
  // starts on a clean screen line.
  void Wipe() {
    if (!visible_) return;
    err_ << '\r' << std::string(width_, ' ') << '\r';
    err_.flush();
    visible_ = false;
  }

 private:
  std::ostream& err_;
  const bool shown_;
  const std::size_t total_;
  const std::chrono::steady_clock::time_point start_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  std::size_t width_ = 0;
  bool visible_ = false;
};

int Fail(std::ostream& err, const std::string& message, int status) {
  err << "envelope-open: " << message << '\n';
  return status;
}

// The host list, or the exit status 2 after saying what is wrong with it.
std::optional<std::vector<HostEntry>> LoadHostList(const std::string& path, std::istream& in,
                                                   std::ostream& err) {
  Result<std::string> content = ReadInput(path, in, "host list", kMaxHostListSize);
  if (!content) {
    Fail(err, content.error().message(), 2);
    return std::nullopt;
  }
  const std::string name = "host list " + (path == "-" ? std::string("on standard input") : path);
  HostList list = ParseHostList(*content);
  for (std::size_t i = 0; i < list.malformed.size() && i < kMalformedLinesShown; ++i) {
    const HostListProblem& problem = list.malformed[i];
    Fail(err, name + ", line " + std::to_string(problem.line) + ": " + problem.message, 2);
  }
  if (list.malformed.size() > kMalformedLinesShown) {
    Fail(err,
         name + ": " + std::to_string(list.malformed.size() - kMalformedLinesShown) +
             " more lines that name no host",
         2);
  }
  // One malformed line is enough to check nothing, so a typo cannot silently shrink the fleet.
  if (!list.malformed.empty()) {
    Fail(err, "no host was checked", 2);
    return std::nullopt;
  }
  if (list.hosts.empty()) {
    Fail(err, name + " names no host", 2);
    return std::nullopt;
  }
  // Repeated entries are only warned about; the list returned holds each host once.
  for (const HostListProblem& problem : list.repeated) {
    err << "envelope-open: " << name << ", line " << problem.line << ": " << problem.message
        << "; it is checked once\n";
  }
  return std::move(list.hosts);
}

}  // namespace

int RunFleet(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool err_is_terminal) {
  const std::optional<std::vector<HostEntry>> hosts = LoadHostList(*options.hosts_path, in, err);
  if (!hosts) return 2;
  Result<encryption::Settings> settings = encryption::LoadSettings(options.settings_path);
  // The settings are read after the host list, so a bad list gives status 2 even when the settings
  // are also bad.
  if (!settings) return Fail(err, settings.error().message(), 1);
  std::optional<File> summary_file;
  // The summary file is created before any host is contacted, so failing to create it gives status
  // 2 with nothing checked.
  if (options.summary_json_path) {
    Result<File> opened = File::Open(*options.summary_json_path, File::Mode::kRewrite);
    if (!opened) return Fail(err, opened.error().message(), 2);
    summary_file = std::move(*opened);
  }

  AllowOpenSockets(options.parallel);
  const bool csv = options.format == OutputFormat::kCsv;
  // The header is flushed at once so a reader of `out` sees it before the first slow host.
  if (csv) out << CsvHeader() << std::flush;
  // Outcomes are stored by list position, so the summary keeps list order while the printed lines
  // come in finishing order.
  std::vector<HostOutcome> outcomes(hosts->size());
  Progress progress(err, err_is_terminal, hosts->size());
  auto done = [&](std::size_t index, HostOutcome outcome) {
    // Wipe comes before the write so that the progress line and a host line never share a screen
    // line.
    progress.Wipe();
    out << (csv ? CsvLine(outcome) : JsonLine(outcome)) << std::flush;
    progress.Count(outcome.ok());
    outcomes[index] = std::move(outcome);
  };
  CheckHosts(*hosts, *settings, {options.parallel, options.timeout}, done,
             [&] { progress.Draw(); });
  // Clears the last progress line before the summary text goes to the same stream.
  progress.Wipe();

  const FleetSummary summary = Summarize(outcomes);
  err << SummaryText(summary);
  // Later write failures can turn a clean 0 into 1, never into 2.
  int status = summary.clean() ? 0 : 1;
  if (summary_file) {
    Status written = summary_file->Write(json::ToJson(summary, /*indent=*/2) + "\n");
    if (!written) status = Fail(err, written.error().message(), 1);
  }
  // The state of `out` is checked once at the end; a failed write part way through still lets
  // every host be checked.
  if (!out) status = Fail(err, "cannot write standard output", 1);
  return status;
}

}  // namespace tallyvane::envelope_open
