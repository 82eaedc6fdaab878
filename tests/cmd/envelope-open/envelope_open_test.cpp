/*
 * Tests envelope-open two ways: RunWith calls Run in process with string streams, and RunProgram
 * starts the built executable in a scratch directory with a file as standard input. The cases
 * cover a sealed identity that opens under the example settings, and single-byte changes or a
 * changed setting failing authentication. They also cover malformed envelopes with their offsets,
 * settings errors that must not echo values, usage errors with status 2, and the real program's
 * exit statuses.
 */
#include "cmd/envelope-open/envelope_open.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "encryption/base64.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace tallyvane::envelope_open {
namespace {

using testing::ChildResult;
using testing::ChildSetup;
using testing::ReadFile;
using testing::RunChild;
using testing::TempDir;
using testing::WriteFile;

// A two-address identity sealed under the settings of tallyvane.conf.example
// by an independent AES-GCM implementation.
constexpr char kSealedBase64[] =
    "hDS/S7H34NhWb4DOY8H2y0+9nlrvBnvnmj6kYg+Ww3OCSq+hARYMjFd6NBpi/XWKKi+/dZiUDvI53fF997VbrMl1NuHn"
    "3O83Q5vYqCaze3ytjIxLDEAGwGdawzfCgKDmKmJwrGG+TFN9Z9bE0LK04wzpH+8mQLsT/A==";
// The identity JSON expected on standard output, followed there by a newline.
constexpr char kIdentity[] = R"({"mac_addresses":["00:1a:2b:3c:4d:5e","f0:de:f1:12:34:56"],)"
                             R"("uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})";
// Full standard-error line for every envelope that fails authentication.
constexpr char kAuthFailure[] =
    "envelope-open: envelope does not open with these settings: message authentication failed\n";

// Inserts the text unescaped; Base64 has no quote or backslash, and tests that need escapes build
// the JSON themselves.
std::string Envelope(std::string_view base64) {
  return R"({"encrypted":")" + std::string(base64) + "\"}\n";
}

struct RunResult {
  int status;
  std::string out, err;
};

// Calls Run in process and returns its status and both captured outputs.
RunResult RunWith(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = Run(args, in, out, err);
  return {status, out.str(), err.str()};
}

class EnvelopeOpenTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_.File(name);
    WriteFile(path, content);
    return path;
  }

  // Runs the built program in the scratch directory.
  ChildResult RunProgram(std::vector<std::string> args, const std::string& stdin_file) {
    ChildSetup setup = testing::InDirectory(dir_.path());
    setup.args = std::move(args);
    setup.stdin_file = stdin_file;
    return RunChild(ENVELOPE_OPEN_EXE, dir_.path(), setup);
  }

  // The example settings with one setting line replaced.
  std::string SettingsWith(const std::string& name, const std::string& value) {
    std::string content = ReadFile(EXAMPLE_SETTINGS_FILE);
    // The search includes the newline before the name, so the setting must start a line after the
    // first; start lands just past that newline. The line up to the next newline is replaced, so
    // HostInfoNonce=... becomes HostInfoNonce=EXAMPLEnoncE. Every call rewrites changed.conf.
    const std::size_t start = content.find("\n" + name + "=") + 1;
    const std::size_t end = content.find('\n', start);
    content.replace(start, end - start, name + "=" + value);
    return Write("changed.conf", content);
  }

  TempDir dir_{"envelope-open"};
};

TEST_F(EnvelopeOpenTest, PrintsTheIdentityFromStandardInputOrAFile) {
  const std::string settings = EXAMPLE_SETTINGS_FILE;
  const std::string file = Write("envelope.json", Envelope(kSealedBase64));
  // Leading space, CRLF line ends and a tab before the colon, all of which the parser must skip.
  const std::string spaced = " {\r\n  \"encrypted\" :\t\"" + std::string(kSealedBase64) + "\"\r\n}";
  std::string escaped_slashes = Envelope(kSealedBase64);
  // A backslash goes before each '/', and at += 2 steps past both, so the same slash is not found
  // again: a/b becomes a\/b, with the search resuming at 3.
  for (std::size_t at = 0; (at = escaped_slashes.find('/', at)) != std::string::npos; at += 2) {
    escaped_slashes.insert(at, "\\");
  }
  // Envelope on standard input, on standard input named "-", with escaped slashes, and from a file
  // given after or before --settings with empty input.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--settings", settings}, Envelope(kSealedBase64)},
      {{"--settings", settings, "-"}, spaced},
      {{"--settings", settings}, escaped_slashes},
      {{"--settings", settings, file}, ""},
      {{file, "--settings", settings}, ""},
  };
  for (const auto& [args, input] : cases) {
    const RunResult r = RunWith(args, input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.out, kIdentity + std::string("\n"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EnvelopeOpenTest, AnyChangedByteOrOtherSettingsFailToOpen) {
  // Flipping bit 0x20 of each decoded byte in turn must fail authentication every time; ASSERT
  // stops at the first byte that opens anyway.
  const std::string sealed = *encryption::Base64Decode(kSealedBase64);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string tampered = sealed;
    tampered[i] = static_cast<char>(tampered[i] ^ 0x20);
    const RunResult r = RunWith({"--settings", EXAMPLE_SETTINGS_FILE},
                                Envelope(encryption::Base64Encode(tampered)));
    ASSERT_EQ(r.status, 1) << "byte " << i;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kAuthFailure);
  }
  // Each row replaces one setting of the example file; with any of them the unchanged envelope
  // must fail authentication.
  const std::pair<const char*, const char*> other_settings[] = {
      {"HostInfoAssociatedData", "EXAMPLE-ONLY-associated-data-0034"},
      {"HostInfoNonce", "EXAMPLEnoncE"},
      {"HostInfoAesKey", "EXAMPLE-ONLY-key-do-not-deploy!?"},
  };
  for (const auto& [name, value] : other_settings) {
    const RunResult r = RunWith({"--settings", SettingsWith(name, value)}, Envelope(kSealedBase64));
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, kAuthFailure);
  }
}

TEST_F(EnvelopeOpenTest, ReportsBadEnvelopes) {
  const std::string good = kSealedBase64;
  // Offsets count characters from the start of the input. In {"encrypted" "x"} the quote at 13
  // stands where ':' belongs, and 181 is the full length of Envelope(good), so the trailing {}
  // starts right after its newline.
  const std::pair<std::string, std::string> cases[] = {
      {"", "envelope is empty"},
      {" \n", "envelope is empty"},
      {"[]", "envelope: expected '{' at offset 0"},
      {"{}", "envelope: expected the member \"encrypted\" at offset 1"},
      {R"({"Encrypted":"x"})", "envelope: expected the member \"encrypted\" at offset 1"},
      {R"({"encrypted" "x"})", "envelope: expected ':' at offset 13"},
      {R"({"encrypted":null})", "envelope: expected a string at offset 13"},
      {R"({"encrypted":")" + good, "envelope: unterminated string"},
      {R"({"encrypted":"ab\ncd"})",
       "envelope: unexpected character in the encrypted text at offset 16"},
      {R"({"encrypted":"ab\u0041"})",
       "envelope: unexpected character in the encrypted text at offset 16"},
      {R"({"encrypted":")" + good + R"(","x":1})", "envelope: expected '}' at offset 179"},
      {Envelope(good) + "{}", "envelope: expected the end of the input at offset 181"},
      {R"({"encrypted":"QUJD*"})",
       "envelope: the encrypted text is not Base64: invalid Base64 at offset 4"},
      {R"({"encrypted":"QUJD"})",
       "envelope does not open with these settings: message authentication failed"},
      {R"({"encrypted":""})",
       "envelope does not open with these settings: message authentication failed"},
  };
  for (const auto& [input, message] : cases) {
    const RunResult r = RunWith({"--settings", EXAMPLE_SETTINGS_FILE}, input);
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "envelope-open: " + message + "\n") << input;
  }
}

TEST_F(EnvelopeOpenTest, ReportsBadSettingsWithoutTheirValues) {
  const std::string missing = dir_.File("none.conf");
  const std::string short_key =
      Write("short.conf", "# c\nHostInfoAesKey=SECRET-but-31-characters-long!!\n");
  const std::pair<std::string, std::string> cases[] = {
      {missing, "settings file " + missing + ": cannot open: No such file or directory"},
      {short_key,
       "settings file " + short_key + ", line 2: HostInfoAesKey must be 32 bytes long, not 31"},
  };
  for (const auto& [settings, message] : cases) {
    const RunResult r = RunWith({"--settings", settings}, Envelope(kSealedBase64));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "envelope-open: " + message + "\n");
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos);
  }
}

// Usage errors exit 2 with the message as the first line of standard error and the usage text
// after it; --help prints usage on standard output and exits 0.
TEST_F(EnvelopeOpenTest, RefusesWrongUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--settings"}, "--settings needs a file name"},
      {{"--key", "x"}, "unknown option --key"},
      {{"a.json", "b.json"}, "more than one envelope file"},
  };
  for (const auto& [args, message] : cases) {
    const RunResult r = RunWith(args, "");
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "envelope-open: " + message);
    EXPECT_NE(r.err.find("usage: envelope-open [--settings FILE] [ENVELOPE_FILE]"),
              std::string::npos);
  }
  const RunResult help = RunWith({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: envelope-open", 0), 0u);
}

// The built program: exit statuses, standard input and the default
// settings file tallyvane.conf in the working directory.
TEST_F(EnvelopeOpenTest, ProgramExitsWithTheStatusOfTheOutcome) {
  Write("tallyvane.conf", ReadFile(EXAMPLE_SETTINGS_FILE));
  const std::string good = Write("good.json", Envelope(kSealedBase64));
  std::string tampered_base64 = kSealedBase64;
  // Changing the first Base64 character changes the first sealed byte.
  tampered_base64[0] = 'i';
  const std::string tampered = Write("tampered.json", Envelope(tampered_base64));
  // Empty standard input for runs that take the envelope from a file or fail before reading it.
  const std::string empty = Write("empty.json", "");

  ChildResult opened = RunProgram({}, good);
  EXPECT_EQ(opened.exit_code, 0u) << opened.err;
  // Only the first line is compared, so either line end passes; the last character must still be a
  // newline.
  EXPECT_EQ(opened.out.substr(0, opened.out.find_first_of("\r\n")), kIdentity);
  EXPECT_EQ(opened.out.back(), '\n');

  ChildResult refused = RunProgram({tampered}, empty);
  EXPECT_EQ(refused.exit_code, 1u);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("message authentication failed"), std::string::npos);

  ChildResult misused = RunProgram({"--bogus"}, empty);
  EXPECT_EQ(misused.exit_code, 2u);
}

}  // namespace
}  // namespace tallyvane::envelope_open
