// tallyvane as a user runs it in a console: the real program, started in a
// scratch directory with a fake powershell, on its fixed port 18080. The
// cases share that port, so they run one after another and CTest runs this
// suite alone.
#include "program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"

namespace tallyvane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr char kSettings[] =
    "HostInfoAesKey=0123456789abcdef0123456789abcdef\n"
    "HostInfoNonce=nonce-nonce!\n"
    "HostInfoAssociatedData=associated-data-associated-data-3\n";

// The text after the "YYYY/MM/DD HH:MM:SS " of a failure line, or nullopt
// when the line does not start that way.
std::optional<std::string> AfterDate(const std::string& line) {
  constexpr std::string_view kShape = "0000/00/00 00:00:00 ";  // 0: any digit
  if (line.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) return std::nullopt;
  }
  return line.substr(kShape.size());
}

bool OnlyFrom(std::string_view text, std::string_view alphabet) {
  return !text.empty() && text.find_first_not_of(alphabet) == std::string_view::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::optional<Response> Get(const std::string& target) {
  try {
    return Exchange(kPort, Request("GET", target));
  } catch (const std::exception&) {
    return std::nullopt;  // nothing listens (yet)
  }
}

// One tallyvane process in `dir`, with the fake powershell answering the
// identity queries.
class Tallyvane {
 public:
  explicit Tallyvane(const TempDir& dir) : dir_(dir) {
    static int runs = 0;
    tag_ = std::to_string(++runs);
    process_ =
        Process::Start(NativePath(TALLYVANE_EXE), dir.path(), Capture("out"), Capture("err"));
  }

  bool started() const { return process_ != nullptr; }
  Process& process() { return *process_; }
  std::string out() const { return ReadFile(Capture("out")); }
  std::string err() const { return ReadFile(Capture("err")); }

  // Polls GET /version until it answers or the program has ended.
  std::optional<Response> WaitUntilServing() {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      if (std::optional<Response> r = Get("/version")) return r;
      if (process_->Wait(0ms)) break;
    }
    return std::nullopt;
  }

 private:
  // Captured output lives beside the scratch directory's files, never in
  // the names the program itself uses.
  std::filesystem::path Capture(const char* what) const {
    return dir_.path() / ("capture-" + tag_ + "." + what);
  }

  const TempDir& dir_;
  std::string tag_;
  std::unique_ptr<Process> process_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Set("FAKE_PS_UUID_FILE", NativePath(FIXTURE_DIR "/uuid.txt"));
    fake_.Set("FAKE_PS_ADAPTERS_FILE", NativePath(FIXTURE_DIR "/adapters_two.json"));
    WriteFile(dir_.path() / "tallyvane.conf", kSettings);
    ASSERT_FALSE(Get("/version").has_value()) << "port 18080 is already in use on this host";
  }

  FakePowerShellEnv fake_{FAKE_POWERSHELL_DIR};
  TempDir dir_{"tallyvane-program"};
};

TEST_F(ProgramTest, ServesUntilInterruptedAndAppendsToLogs) {
  WriteFile(dir_.path() / "errlog.log", "earlier error line\n");
  WriteFile(dir_.path() / "accesslog.log", "earlier access line\n");
  Tallyvane program(dir_);
  ASSERT_TRUE(program.started());

  std::optional<Response> version = program.WaitUntilServing();
  ASSERT_TRUE(version.has_value()) << program.err();
  EXPECT_EQ(version->status, 200);
  constexpr std::string_view kHashAt = R"({"commit_hash":")";
  ASSERT_EQ(version->body.size(), kHashAt.size() + 40 + 21) << version->body;
  EXPECT_TRUE(version->body.starts_with(kHashAt)) << version->body;
  EXPECT_TRUE(
      OnlyFrom(std::string_view(version->body).substr(kHashAt.size(), 40), "0123456789abcdef"));
  EXPECT_TRUE(version->body.ends_with(R"(","version":"1.0.0"})"
                                      "\n"))
      << version->body;
  std::optional<Response> identity = Get("/");
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->status, 200);
  const std::string& sealed = identity->body;
  ASSERT_TRUE(sealed.starts_with(R"({"encrypted":")") && sealed.ends_with("\"}\n")) << sealed;
  EXPECT_TRUE(OnlyFrom(std::string_view(sealed).substr(14, sealed.size() - 17),
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));

  ASSERT_TRUE(program.process().WaitForInterruptHandler(30s));
  ASSERT_TRUE(program.process().Interrupt(Key::kCtrlC));
  EXPECT_EQ(program.process().Wait(30s), 0);
  EXPECT_EQ(program.err(), "");
  EXPECT_EQ(program.out(), "");  // no banner, no listening line

  EXPECT_EQ(ReadFile(dir_.path() / "errlog.log"), "earlier error line\n");
  std::string access = ReadFile(dir_.path() / "accesslog.log");
  EXPECT_THAT(Lines(access),
              ElementsAre("earlier access line",
                          AllOf(HasSubstr(R"("uri":"/version")"), HasSubstr(R"("status":200)")),
                          AllOf(HasSubstr(R"("uri":"/")"), HasSubstr(R"("status":200)"))));
}

// The logs are opened for shared reading and writing, so a second instance
// in the same directory gets as far as the port, and fails there.
TEST_F(ProgramTest, SecondInstanceFailsOnlyAtThePort) {
  Tallyvane first(dir_);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.WaitUntilServing().has_value()) << first.err();

  Tallyvane second(dir_);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.process().Wait(30s), 1);
  std::optional<std::string> bind_failure = AfterDate(second.err());
  ASSERT_TRUE(bind_failure.has_value()) << second.err();
  EXPECT_THAT(*bind_failure, StartsWith("listen tcp :18080: "));
  EXPECT_THAT(Lines(*bind_failure), SizeIs(1));
  EXPECT_THAT(*bind_failure, EndsWith("\n"));
  EXPECT_EQ(second.out(), "");

  EXPECT_TRUE(Get("/version").has_value()) << "the first instance keeps serving";
  ASSERT_TRUE(first.process().WaitForInterruptHandler(30s));
  ASSERT_TRUE(first.process().Interrupt(Key::kCtrlC));
  EXPECT_EQ(first.process().Wait(30s), 0);
}

TEST_F(ProgramTest, InitFailureEndsWithDatedLineAndStatus1) {
  struct Case {
    const char* directory;  // made in the working directory, if any
    bool remove_settings;
    std::string text;  // after the date; "*" stands for any text
  };
  const Case cases[] = {
      {"errlog.log", false, "init failuer. :open errlog.log: is a directory\n"},
      {"accesslog.log", false, "init failuer. :open accesslog.log: is a directory\n"},
      {nullptr, true, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir("tallyvane-init");
    if (!c.remove_settings) WriteFile(dir.path() / "tallyvane.conf", kSettings);
    if (c.directory) std::filesystem::create_directory(dir.path() / c.directory);

    Tallyvane program(dir);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.process().Wait(30s), 1);
    std::optional<std::string> text = AfterDate(program.err());
    ASSERT_TRUE(text.has_value()) << program.err();
    if (c.text == "*") {
      EXPECT_THAT(*text, AllOf(HasSubstr("tallyvane.conf"), EndsWith("\n")));
    } else {
      EXPECT_EQ(*text, c.text);
    }
    EXPECT_FALSE(Get("/version").has_value());
  }
}

}  // namespace
}  // namespace tallyvane::testing
