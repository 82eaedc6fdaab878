// Fleet checks against loopback endpoints: the built program end to end,
// and the command in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/envelope-open/envelope_open.h"
#include "common/hex.h"
#include "encryption/base64.h"
#include "encryption/settings.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/loopback_endpoints.h"

namespace tallyvane::envelope_open {
namespace {

using testing::HttpAnswer;
using testing::LoopbackEndpoints;

// n fills the last group as 12 hex digits, so each n used here gives a different UUID in the form
// the report prints.
std::string Uuid(unsigned n) { return "6b1f3c2a-0000-4000-8000-" + HexDigits(n, 12); }
std::string Mac(unsigned n) {
  // Only the low 16 bits of n are used, high byte first: 1000 is 0x3e8, so Mac(1000) ends in 03
  // and e8. All values used here stay below 65536, so each gives a different address.
  return "02:00:00:00:" + HexDigits(n >> 8, 2) + ":" + HexDigits(n & 255, 2);
}

// The JSON array of `macs`, or null for none, as the service seals it and as
// a report line repeats it.
std::string MacsJson(const std::vector<std::string>& macs) {
  // An empty list is written as null, matching how a report line shows a host without MAC
  // addresses, so these helpers never seal an empty array.
  if (macs.empty()) return "null";
  std::string out = "[";
  // out starts as "[" alone, so a size above 1 means an element is already written and the next
  // one needs a comma first.
  for (const std::string& mac : macs) out += (out.size() > 1 ? ",\"" : "\"") + mac + "\"";
  return out + "]";
}

// Builds the HTTP 200 answer a host gives: the identity JSON sealed with `settings` and
// base64-encoded into the "encrypted" member.
std::string SealedAnswer(const encryption::Settings& settings, const std::string& uuid,
                         const std::vector<std::string>& macs) {
  // mac_addresses comes before uuid here; ReadIdentity accepts the members in either order.
  const std::string identity =
      R"({"mac_addresses":)" + MacsJson(macs) + R"(,"uuid":")" + uuid + "\"}";
  const std::string sealed = encryption::Seal(settings, identity).value();
  return HttpAnswer(200, R"({"encrypted":")" + encryption::Base64Encode(sealed) + "\"}\n");
}

// The MACs are expected back exactly as sealed, so the ones passed in must already be in canonical
// form for the lines to compare equal.
std::string OkLine(const std::string& host, const std::string& uuid,
                   const std::vector<std::string>& macs) {
  return R"({"host":")" + host + R"(","ok":true,"uuid":")" + uuid + R"(","mac_addresses":)" +
         MacsJson(macs) + R"(,"error":null})";
}

// The error is inserted without escaping, so each expected error here must hold no character that
// JSON escapes.
std::string FailedLine(const std::string& host, const std::string& error) {
  return R"({"host":")" + host + R"(","ok":false,"uuid":null,"mac_addresses":null,"error":")" +
         error + R"("})";
}

// Lines without their ends (a Windows program writes CR LF), sorted: hosts
// report in the order they finish.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Drops the CR of a CR LF ending, so output from a Windows build compares equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Removes every CR, so summary text written with CR LF endings compares with text built using LF
// alone.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Each test adds endpoints, which append to the host list text in list_ and to the expected lines
// in expected_, then calls endpoints_.Start() before running the command.
class FleetTest : public ::testing::Test {
 protected:
  // These are the same settings the command gets through --settings, so the answers sealed here
  // open in the command.
  void SetUp() override { settings_ = encryption::LoadSettings(EXAMPLE_SETTINGS_FILE).value(); }

  // A new endpoint answering with `answer`; returns its host:port.
  std::string Endpoint(const std::string& answer) {
    // The returned port is dereferenced without a check, so a failure to open the endpoint is not
    // handled here.
    return "127.0.0.1:" + std::to_string(*endpoints_.Answering(answer));
  }
  // Lists a host that answers with the sealed identity and expects its line.
  std::string AddIdentity(const std::string& uuid, const std::vector<std::string>& macs,
                          const std::string& address = "127.0.0.1") {
    const auto port = endpoints_.Answering(SealedAnswer(settings_, uuid, macs), address);
    // When the address cannot be served, for example with no IPv6 loopback, the host is neither
    // listed nor expected, so the test still passes on such machines.
    if (!port) return "";
    // An IPv6 host goes in brackets, because the host list rejects a bare IPv6 address with a
    // port.
    const std::string host = (address == "::1" ? "[::1]:" : "127.0.0.1:") + std::to_string(*port);
    list_ += host + "\n";
    expected_.push_back(OkLine(host, uuid, macs));
    return host;
  }
  // Lists a host and expects it to fail with `error`.
  void AddFailure(const std::string& host, const std::string& error) {
    list_ += host + "\n";
    expected_.push_back(FailedLine(host, error));
    // The count covers only lines in expected_; a host added straight to list_ has to be counted
    // separately.
    ++failures_;
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_{"envelope-open-fleet"};
  encryption::Settings settings_;
  LoopbackEndpoints endpoints_;
  // The list starts with a comment and a blank line, so every run also goes through the parser's
  // skipping.
  std::string list_ = "# test fleet\n\n";
  std::vector<std::string> expected_;
  std::size_t failures_ = 0;  // of the lines in expected_
};

// Three hundred hosts: clones sharing a UUID, two hosts sharing a MAC
// address, one listing its own address twice, placeholder UUIDs, and every
// kind of failure; the program's lines, summary, summary file and exit
// status.
TEST_F(FleetTest, ProgramReportsEveryHostAndTheSharedIdentities) {
  // The MAC lists cover each shape: i = 5 gives two addresses, i = 0 gives only Mac(1000), and i =
  // 7 gives none, so its line shows null. The ranges i and 1000 + i never overlap, so no address
  // is shared.
  for (unsigned i = 0; i < 270; ++i) {
    std::vector<std::string> macs;
    if (i % 7 != 0) macs.push_back(Mac(i));
    if (i % 5 == 0) macs.push_back(Mac(1000 + i));
    AddIdentity(Uuid(i), macs);
  }
  // Three hosts with one ordinary UUID make a shared group that is not a placeholder.
  const std::string clone = "6b1f3c2a-c10e-4000-8000-000000000001";
  const std::string clones[] = {AddIdentity(clone, {Mac(2000)}), AddIdentity(clone, {Mac(2001)}),
                                AddIdentity(clone, {Mac(2002)})};
  // This address lies outside the Mac() pattern, so only these two hosts share it.
  const std::string shared_mac = "02:aa:00:00:00:01";
  const std::string mac_sharers[] = {AddIdentity(Uuid(3000), {Mac(3000), shared_mac}),
                                     AddIdentity(Uuid(3001), {shared_mac})};
  // A host that lists its own address twice must not be reported as sharing it.
  AddIdentity(Uuid(3002), {"02:bb:00:00:00:01", "02:bb:00:00:00:01"});
  const std::string board = "03000200-0400-0500-0006-000700080009";
  const std::string boards[] = {AddIdentity(board, {Mac(4000)}), AddIdentity(board, {Mac(4001)})};
  // This placeholder is on one host only, so it appears under placeholder UUIDs but not under
  // shared UUIDs.
  const std::string zeros = "00000000-0000-0000-0000-000000000000";
  const std::string zero_host = AddIdentity(zeros, {Mac(4002)});

  // Listed by name so that the command has to look it up; AddIdentity writes only numeric
  // addresses, so this host is added by hand.
  const std::string by_name =
      "localhost:" +
      std::to_string(*endpoints_.Answering(SealedAnswer(settings_, Uuid(5000), {Mac(5000)})));
  list_ += by_name + "\n";
  expected_.push_back(OkLine(by_name, Uuid(5000), {Mac(5000)}));
  AddIdentity(Uuid(5001), {}, "::1");  // where the host has IPv6 loopback

  encryption::Settings other = settings_;
  // Flipping one bit of the associated data makes this envelope fail authentication under the
  // command's settings.
  other.HostInfoAssociatedData[0] ^= 1;
  // A valid envelope that holds the JSON array [], so it opens but is not an identity object.
  const std::string not_an_identity =
      R"({"encrypted":")" + encryption::Base64Encode(*encryption::Seal(settings_, "[]")) + "\"}";
  // The silent endpoint never answers, and the error names the 1.5 s given by --timeout.
  AddFailure("127.0.0.1:" + std::to_string(endpoints_.Silent()), "no answer within 1.5 s");
  AddFailure(Endpoint(SealedAnswer(other, Uuid(6000), {})),
             "envelope does not open with these settings: message authentication failed");
  // An answer that is not HTTP at all.
  AddFailure(Endpoint("SSH-2.0-OpenSSH_9.2p1\r\n"), "the answer is not HTTP");
  AddFailure(Endpoint(HttpAnswer(404, "404 page not found\n")), "HTTP status 404, expected 200");
  // An HTTP 200 with a body that is not JSON fails at the very first byte of the envelope.
  AddFailure(Endpoint(HttpAnswer(200, "<html></html>")), "envelope: expected '{' at offset 0");
  AddFailure(Endpoint(HttpAnswer(200, not_an_identity)),
             "the opened envelope holds no host identity: not a JSON object");
  // A port with nothing listening, so connecting is refused.
  const std::string refused = "127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  AddFailure(refused, "cannot connect to " + refused + ": connection refused");
  // Its lookup fails at once without a network, and with "no such host" with one.
  list_ += "no-such-host.invalid\n";
  // Started only after every endpoint is registered.
  endpoints_.Start();

  const std::string list = Path("fleet.txt");
  const std::string summary_file = Path("summary.json");
  testing::WriteFile(list, list_);
  testing::WriteFile(Path("empty"), "");
  testing::ChildSetup setup = testing::InDirectory(dir_.path());
  setup.args = {"--hosts",   list,  "--settings",     EXAMPLE_SETTINGS_FILE,
                "--timeout", "1.5", "--summary-json", summary_file};
  // An empty file as standard input, so the child never waits for input.
  setup.stdin_file = Path("empty");
  const testing::ChildResult r = testing::RunChild(ENVELOPE_OPEN_EXE, dir_.path(), setup);
  // The exit status is 1 because hosts failed and identities are shared; the child's error output
  // is shown if it differs.
  EXPECT_EQ(r.exit_code, 1u) << r.err;

  std::vector<std::string> lines = SortedLines(r.out);
  // The message for the unresolvable name depends on whether name lookup works on the machine, so
  // that line is taken out, checked against either form, and removed before the other lines are
  // compared.
  const auto unresolved = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(R"("host":"no-such-host.invalid")") != std::string::npos;
  });
  ASSERT_NE(unresolved, lines.end());
  const std::string lookup_failure = "cannot resolve no-such-host.invalid: ";
  EXPECT_TRUE(*unresolved == FailedLine("no-such-host.invalid", lookup_failure + "no such host") ||
              *unresolved == FailedLine("no-such-host.invalid",
                                        lookup_failure + "temporary failure in name resolution"))
      << *unresolved;
  lines.erase(unresolved);
  // Sorted in the same way as SortedLines sorts the output.
  std::sort(expected_.begin(), expected_.end());
  EXPECT_EQ(lines, expected_);

  // The +1 is the unresolvable host, which is in neither expected_ nor failures_. With IPv6
  // loopback, expected_ holds 288 lines with 7 failures, giving 289 hosts checked: 281 answered, 8
  // failed.
  const std::string hosts = std::to_string(expected_.size() + 1);
  const std::string failed = std::to_string(failures_ + 1);
  const std::string answered = std::to_string(expected_.size() - failures_);
  // Only the summary is expected on standard error here, with the placeholder mark on the board
  // UUID. The zero UUID appears only in the placeholder section, and Uuid(3002)'s repeated address
  // appears nowhere.
  EXPECT_EQ(WithoutCarriageReturns(r.err),
            hosts + " hosts checked: " + answered + " answered, " + failed + " failed\n" +
                "shared UUIDs (2):\n"
                "  " +
                clone + " on 3 hosts: " + clones[0] + ", " + clones[1] + ", " + clones[2] + "\n  " +
                board + " (known placeholder) on 2 hosts: " + boards[0] + ", " + boards[1] +
                "\n"
                "shared MAC addresses (1):\n"
                "  " +
                shared_mac + " on 2 hosts: " + mac_sharers[0] + ", " + mac_sharers[1] +
                "\nknown placeholder UUIDs (2):\n"
                "  " +
                board + " on 2 hosts: " + boards[0] + ", " + boards[1] +
                "\n"
                "  " +
                zeros + " on 1 host: " + zero_host + "\n");

  std::string summary = testing::ReadFile(summary_file);
  // The summary file is indented JSON. Once its spaces and line ends are removed it must equal the
  // compact form, which works because no expected value holds a space.
  ASSERT_EQ(summary.substr(0, 2), "{\n");  // indented, ending with a line feed
  ASSERT_EQ(summary.back(), '\n');
  std::erase_if(summary, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
  // Builds a JSON array of strings in the same way as MacsJson.
  auto list_of = [](std::initializer_list<std::string> hosts) {
    std::string out = "[";
    for (const std::string& host : hosts) out += (out.size() > 1 ? ",\"" : "\"") + host + "\"";
    return out + "]";
  };
  EXPECT_EQ(summary,
            R"({"hosts":)" + hosts + R"(,"answered":)" + answered + R"(,"failed":)" + failed +
                R"(,"shared_uuids":[{"uuid":")" + clone + R"(","placeholder":false,"hosts":)" +
                list_of({clones[0], clones[1], clones[2]}) + R"(},{"uuid":")" + board +
                R"(","placeholder":true,"hosts":)" + list_of({boards[0], boards[1]}) +
                R"(}],"shared_mac_addresses":[{"mac_address":")" + shared_mac + R"(","hosts":)" +
                list_of({mac_sharers[0], mac_sharers[1]}) + R"(}],"placeholder_uuids":[{"uuid":")" +
                board + R"(","hosts":)" + list_of({boards[0], boards[1]}) + R"(},{"uuid":")" +
                zeros + R"(","hosts":)" + list_of({zero_host}) + "}]}");
}

// The exit status and the captured output streams of an in-process Run.
struct RunResult {
  int status;
  std::string out, err;
};

// `input` stands in for standard input. err_is_terminal makes Run treat the error stream as a
// terminal, where it draws the progress line.
RunResult RunWith(const std::vector<std::string>& args, const std::string& input,
                  bool err_is_terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = Run(args, in, out, err, err_is_terminal);
  return {status, out.str(), err.str()};
}

// In-process, so that ThreadSanitizer sees the lookup threads and the I/O
// thread: names looked up, a repeated host checked once, CSV, exit status 0
// for a clean fleet; then the progress line on a terminal.
TEST_F(FleetTest, ConcurrentLookupsCsvAndProgress) {
  // a, b and c are port numbers only; each host's text is composed in the input below.
  const std::string a =
      std::to_string(*endpoints_.Answering(SealedAnswer(settings_, Uuid(1), {Mac(1)})));
  const std::string b =
      std::to_string(*endpoints_.Answering(SealedAnswer(settings_, Uuid(2), {Mac(2), Mac(3)})));
  const std::string c = std::to_string(*endpoints_.Answering(SealedAnswer(settings_, Uuid(3), {})));
  const std::string silent = std::to_string(endpoints_.Silent());
  endpoints_.Start();
  // "--hosts -" reads the list from the stream that RunWith passes in; the 1 s timeout keeps the
  // silent-host run short.
  const std::vector<std::string> args = {"--hosts",  "-",   "--settings", EXAMPLE_SETTINGS_FILE,
                                         "--format", "csv", "--timeout",  "1"};

  // Host a is listed as localhost and again as LOCALHOST, so it is checked once and a warning is
  // given. The comment after host b is dropped, and the last line has no line feed, so 3 hosts are
  // checked.
  const RunResult clean = RunWith(
      args,
      "localhost:" + a + "\nlocalhost:" + b + "  # rack 2\nLOCALHOST:" + a + "\n127.0.0.1:" + c,
      /*err_is_terminal=*/false);
  EXPECT_EQ(clean.status, 0) << clean.err;
  std::string csv = "host,ok,uuid,mac_addresses,error\n";
  csv += "localhost:" + a + ",true," + Uuid(1) + "," + Mac(1) + ",\n";
  csv += "localhost:" + b + ",true," + Uuid(2) + "," + Mac(2) + " " + Mac(3) + ",\n";
  csv += "127.0.0.1:" + c + ",true," + Uuid(3) + ",,\n";
  // Rows are compared sorted because hosts finish in any order, so the header's first place is
  // checked on its own below.
  EXPECT_EQ(SortedLines(clean.out), SortedLines(csv));
  EXPECT_EQ(clean.out.substr(0, clean.out.find('\n')), "host,ok,uuid,mac_addresses,error");
  // The warning names both line numbers and comes before the summary.
  EXPECT_EQ(clean.err, "envelope-open: host list on standard input, line 3: LOCALHOST:" + a +
                           " is listed on line 1 already; it is checked once\n"
                           "3 hosts checked: 3 answered, 0 failed\n"
                           "no shared UUIDs or MAC addresses\n");

  // Drawn while the silent host keeps the check going, wiped before each
  // host line and at the end.
  const RunResult shown = RunWith(args, "localhost:" + a + "\n127.0.0.1:" + silent, true);
  // The silent host fails, so the status is 1 even though nothing is shared.
  EXPECT_EQ(shown.status, 1);
  // The progress line starts with a CR so that it overwrites itself; it shows 1 of 2 while the
  // silent host is still pending.
  EXPECT_NE(shown.err.find("\rchecked 1 of 2 hosts, 0 failed, "), std::string::npos) << shown.err;
  const std::string summary =
      "2 hosts checked: 1 answered, 1 failed\nno shared UUIDs or MAC addresses\n";
  ASSERT_GE(shown.err.size(), summary.size());
  EXPECT_EQ(shown.err.substr(shown.err.size() - summary.size()), summary);
  // Everything before the summary, which has to end in the CR that finishes wiping the progress
  // line.
  const std::string before = shown.err.substr(0, shown.err.size() - summary.size());
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before.back(), '\r');
  // The search starts before that final CR to find the CR that begins the wipe; what lies between
  // the two must be only spaces and CRs.
  EXPECT_EQ(
      before.substr(before.find_last_of('\r', before.size() - 2) + 1).find_first_not_of(" \r"),
      std::string::npos);
}

// Each usage error gives status 2 and nothing on standard output; the first line of standard error
// is the message, and the usage text follows it.
TEST_F(FleetTest, RefusesWrongUsageAndListsThatNameNoHost) {
  const std::string settings = EXAMPLE_SETTINGS_FILE;
  // --parallel takes a whole number from 1 to 10000, and --timeout takes seconds from 0.001 to
  // 3600 with no unit suffix. A missing value gets the same message as a bad one.
  const std::pair<std::vector<std::string>, std::string> usage[] = {
      {{"--hosts"}, "--hosts needs a file name, or - for standard input"},
      {{"--hosts", "a", "--hosts", "b"}, "--hosts is given more than once"},
      {{"--hosts", "a", "envelope.json"}, "an envelope file cannot be given with --hosts"},
      {{"--parallel", "8"}, "--parallel needs --hosts"},
      {{"--summary-json", "s.json", "-"}, "--summary-json needs --hosts"},
      {{"--hosts", "a", "--format", "xml"}, "--format needs json or csv"},
      {{"--hosts", "a", "--format"}, "--format needs json or csv"},
      {{"--hosts", "a", "--parallel", "0"}, "--parallel needs a whole number from 1 to 10000"},
      {{"--hosts", "a", "--parallel", "10001"}, "--parallel needs a whole number from 1 to 10000"},
      {{"--hosts", "a", "--parallel", "8x"}, "--parallel needs a whole number from 1 to 10000"},
      {{"--hosts", "a", "--timeout", "0"}, "--timeout needs seconds: a number from 0.001 to 3600"},
      {{"--hosts", "a", "--timeout", "-1"}, "--timeout needs seconds: a number from 0.001 to 3600"},
      {{"--hosts", "a", "--timeout", "3601"},
       "--timeout needs seconds: a number from 0.001 to 3600"},
      {{"--hosts", "a", "--timeout", "5s"}, "--timeout needs seconds: a number from 0.001 to 3600"},
      {{"--hosts", "a", "--timeout"}, "--timeout needs seconds: a number from 0.001 to 3600"},
  };
  for (const auto& [args, message] : usage) {
    const RunResult r = RunWith(args, "");
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "envelope-open: " + message);
    EXPECT_NE(r.err.find("envelope-open --hosts FILE|-"), std::string::npos);
  }

  const std::string missing = Path("none.txt");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  // A missing list or one that names no host gives status 2. Malformed lines are each reported
  // with their line number, and then no host is checked, even though web1 and web2 are valid. An
  // unwritable summary path also gives 2, while an unreadable settings file gives 1.
  const Case lists[] = {
      {{"--hosts", missing},
       "",
       2,
       "envelope-open: cannot open host list " + missing + ": No such file or directory\n"},
      {{"--hosts", "-"},
       "# nothing yet\n\n",
       2,
       "envelope-open: host list on standard input names no host\n"},
      {{"--hosts", "-"},
       "web1\nweb1:x\n\n[::1\nweb2\n",
       2,
       "envelope-open: host list on standard input, line 2: invalid port \"x\"\n"
       "envelope-open: host list on standard input, line 4: missing \"]\" after the IPv6 address\n"
       "envelope-open: no host was checked\n"},
      {{"--hosts", "-", "--summary-json", Path("no/such/dir/s.json"), "--settings", settings},
       "web1",
       2,
       "envelope-open: open " + Path("no/such/dir/s.json")},
      {{"--hosts", "-", "--settings", missing},
       "web1",
       1,
       "envelope-open: settings file " + missing + ": cannot open: No such file or directory\n"},
  };
  for (const Case& c : lists) {
    const RunResult r = RunWith(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "");
    // Only a prefix is compared, because the system's message after "open" and the path varies.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

}  // namespace
}  // namespace tallyvane::envelope_open
