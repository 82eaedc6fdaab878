// A stand-in for powershell in tests. Started as `powershell "<command>"`, it
// answers the two queries of the host identity with fixture bytes and exit
// codes taken from the environment, and fails loudly (exit 97) on any other
// command text:
//   FAKE_PS_UUID_FILE, FAKE_PS_UUID_EXIT          the UUID query
//   FAKE_PS_ADAPTERS_FILE, FAKE_PS_ADAPTERS_EXIT  the adapter query
//   FAKE_PS_ADAPTERS2_FILE, FAKE_PS_ADAPTERS2_EXIT
//       the second and later adapter queries, when either is set (the run
//       count comes from FAKE_PS_LOG, so set both)
//   FAKE_PS_LOG            file that gets each command text and a line feed
//   FAKE_PS_STDERR_BYTES   this many bytes go to standard error first
//   FAKE_PS_MODE           args: print the arguments and the raw command line
//                          stdin: copy standard input to standard output
//                          signal: die by signal FAKE_PS_SIGNAL (POSIX)
// An unset file gives no output; an unset exit code is 0.
#include "tests/support/fake_powershell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "common/file.h"
#include "hostinfo/queries.h"

namespace tallyvane::fake_powershell {
namespace {

// Unchanged bytes (no line-end translation); a blocking pipe takes the whole
// text in one write.
void writeRaw(std::string_view bytes, bool to_error) {
  (void)(to_error ? File::Stderr() : File::Stdout()).Write(bytes);
}

using hostinfo::kAdapterQuery;
using hostinfo::kUuidQuery;

constexpr int kLoudFailure = 97;

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

[[noreturn]] void fail(const std::string& why) {
  writeRaw("fake powershell: " + why + "\n", /*to_error=*/true);
  std::exit(kLoudFailure);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many adapter queries the log holds, before this run's line.
int adapterQueriesLogged() {
  std::optional<std::string> log = env("FAKE_PS_LOG");
  if (!log) return 0;
  std::ifstream in(*log, std::ios::binary);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line == kAdapterQuery ? 1 : 0;
  return count;
}

void appendToLog(std::string_view command) {
  std::optional<std::string> log = env("FAKE_PS_LOG");
  if (!log) return;
  std::ofstream out(*log, std::ios::binary | std::ios::app);
  out << command << '\n';
  if (!out) fail("cannot append to " + *log);
}

void writeLotsToStderr() {
  std::optional<std::string> count = env("FAKE_PS_STDERR_BYTES");
  if (!count) return;
  const std::string chunk(4096, 'e');
  for (long left = std::atol(count->c_str()); left > 0; left -= static_cast<long>(chunk.size())) {
    writeRaw(
        std::string_view(chunk).substr(0, static_cast<std::size_t>(std::min<long>(left, 4096))),
        /*to_error=*/true);
  }
}

// Writes the fixture named by `file_var` and exits with the code in `exit_var`.
[[noreturn]] void answer(const char* file_var, const char* exit_var) {
  if (std::optional<std::string> file = env(file_var)) writeRaw(readFile(*file), false);
  const std::optional<std::string> code = env(exit_var);
  // The code as a 32-bit value: Windows passes all of it on, POSIX its low byte.
  std::exit(code ? static_cast<int>(std::strtoul(code->c_str(), nullptr, 10)) : 0);
}

[[noreturn]] void answerQuery(const std::string& command) {
  if (command == kUuidQuery) answer("FAKE_PS_UUID_FILE", "FAKE_PS_UUID_EXIT");
  if (command != kAdapterQuery) fail("unexpected command text: [" + command + "]");
  // The log already holds this run's line.
  const bool later = adapterQueriesLogged() > 1;
  if (later && (env("FAKE_PS_ADAPTERS2_FILE") || env("FAKE_PS_ADAPTERS2_EXIT"))) {
    answer("FAKE_PS_ADAPTERS2_FILE", "FAKE_PS_ADAPTERS2_EXIT");
  }
  answer("FAKE_PS_ADAPTERS_FILE", "FAKE_PS_ADAPTERS_EXIT");
}

}  // namespace
}  // namespace tallyvane::fake_powershell

int main(int argc, char** argv) {
  using namespace tallyvane::fake_powershell;
  const std::string mode = env("FAKE_PS_MODE").value_or("");
  if (mode == "args") {
    std::ostringstream out;
    for (int i = 0; i < argc; ++i) out << "argv[" << i << "]=" << argv[i] << "\n";
    out << "raw=" << rawCommandLine() << "\n";
    writeRaw(out.str(), false);
    return 0;
  }
  if (argc != 2 || std::string_view(argv[0]) != "powershell") {
    fail("expected the arguments powershell and one command text");
  }
  const std::string command = argv[1];
  // Where the platform keeps the raw command line, it must be exactly
  // powershell "<command>" (the query texts hold no quotes or backslashes).
  const std::string raw = rawCommandLine();
  if (!raw.empty() && raw != "powershell \"" + command + "\"") fail("command line [" + raw + "]");
  appendToLog(command);
  writeLotsToStderr();
  if (mode == "stdin") {
    std::string input;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
      input.append(buffer, n);
    writeRaw(input, false);
    return 0;
  }
  if (mode == "signal") {
    dieBySignal(std::atoi(env("FAKE_PS_SIGNAL").value_or("9").c_str()));
    fail("no signals on this platform");
  }
  if (!mode.empty()) fail("unknown FAKE_PS_MODE " + mode);
  answerQuery(command);
}
