/*
 * Tests the logger's JSON lines against in-memory, counting and file outputs. Most checks strip
 * the leading time member with AfterTimeMember and compare the rest exactly, or pull out just the
 * quoted message with MessageOf. The quoting cases send one Print each into a fresh MemoryOutput.
 * The line tests check level, prefix, file and calling line, and the output test switches and
 * fails the destination. The concurrent tests drive 16 threads of 500 lines through one Logger,
 * first into OverlapDetector and then into a temporary file that is read back and parsed.
 */
#include "logs/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/file.h"
#include "logs/output.h"
#include "tests/logs/line_check.h"

namespace tallyvane::logs {
namespace {

// The quoted message of the one line in `contents`.
std::string MessageOf(const std::string& contents) {
  // The result runs from the message's opening quote to just before the closing "}\n", quotes
  // included, so {...,"message":"hi"}\n gives "hi" with its quotes.
  const std::string marker = R"(,"message":)";
  const std::size_t start = contents.find(marker);
  // The size check comes before substr(size - 2), which would otherwise throw on a string shorter
  // than 2; a malformed line becomes text that fails the comparison and shows the line.
  if (start == std::string::npos || contents.size() < 2 ||
      contents.substr(contents.size() - 2) != "}\n") {
    return "<malformed line: " + contents + ">";
  }
  const std::size_t from = start + marker.size();
  return contents.substr(from, contents.size() - 2 - from);
}

// The lines of `contents`, each without its line feed; a last line without
// one is kept with a marker.
std::vector<std::string> SplitLines(const std::string& contents) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // For example "a\nb" gives {"a", "b<no line feed>"}, "a\n" gives {"a"}, and an empty string
  // gives no lines.
  while (start < contents.size()) {
    const std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(contents.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(contents.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Returns the line from the comma after the time member onward, or marker text that fails any
// comparison and shows the line.
std::string AfterTime(const std::string& line) {
  bool ok;
  const std::string_view rest = AfterTimeMember(line, ok);
  return ok ? std::string(rest) : "<no time: " + line + ">";
}

TEST(LoggerMessage, QuotesEveryKindOfCharacter) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain text, 42 & <tags>", R"("plain text, 42 & <tags>")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b[31m\x1f", 8), R"("\x00\x01\x1b[31m\x1f")"},
      {"bad \xff byte", R"("bad \xff byte")"},
      {"cut \xe3\x81", R"("cut \xe3\x81")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},  // overlong form of '/'
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xb5",
       "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xb5\""},
      {"\x7f", R"("\u007f")"},
      {"no\xc2\xa0"
       "break",
       R"("no\u00a0break")"},                             // U+00A0, a space other than U+0020
      {"zero\xe2\x80\x8bwidth", R"("zero\u200bwidth")"},  // U+200B, a format character
      {"\xcd\xb8", R"("\u0378")"},                        // unassigned
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},            // U+E0001, a format character
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},            // private use
      {"[PANIC RECOVER] boom goroutine\n\tmain.cpp:1\n",
       R"("[PANIC RECOVER] boom goroutine\n\tmain.cpp:1\n")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    // A fresh output and logger for each case, so MessageOf sees exactly one line.
    MemoryOutput out;
    Logger log("web", out);
    log.Print(c.in);
    EXPECT_EQ(MessageOf(out.contents()), c.want) << "input: " << c.in;
  }
}

TEST(LoggerLine, NamesLevelPrefixAndCallingStatement) {
  MemoryOutput out;
  Logger log("web", out);
  // __LINE__ + 1 is the line of the call just below, which the logger records; putting a line
  // between them breaks the expectation.
  const int error_line = __LINE__ + 1;
  log.Error(tallyvane::Error("seal: cipher: message authentication failed"));
  const int print_line = __LINE__ + 1;
  log.Print("recovered");

  const std::vector<std::string> lines = SplitLines(out.contents());
  ASSERT_EQ(lines.size(), 2u) << out.contents();
  // Error writes level "ERROR" and Print writes "-"; the file is the base name only, and the line
  // number is written as a quoted string.
  EXPECT_EQ(AfterTime(lines[0]),
            R"(,"level":"ERROR","prefix":"web","file":"logger_test.cpp","line":")" +
                std::to_string(error_line) +
                R"(","message":"seal: cipher: message authentication failed"})");
  EXPECT_EQ(AfterTime(lines[1]),
            R"(,"level":"-","prefix":"web","file":"logger_test.cpp","line":")" +
                std::to_string(print_line) + R"(","message":"recovered"})");
  // One Write per call, so a line is never split over writes.
  EXPECT_EQ(out.write_count(), 2u);
}

TEST(LoggerLine, ErrorTextAndPlainTextWriteTheSameMessage) {
  MemoryOutput a, b;
  // The wrapped error's combined text and the same plain string must give identical messages.
  Logger("web", a).Error(tallyvane::Error::Wrap("outer: ", tallyvane::Error("inner")));
  Logger("web", b).Error("outer: inner");
  EXPECT_EQ(MessageOf(a.contents()), R"("outer: inner")");
  EXPECT_EQ(MessageOf(b.contents()), R"("outer: inner")");
  EXPECT_THAT(a.contents(), ::testing::HasSubstr(R"("prefix":"web")"));
}

TEST(LoggerOutput, SetOutputRedirectsAndFailedWritesAreIgnored) {
  MemoryOutput first, second;
  Logger log("web", first);
  log.Error("before");
  log.SetOutput(second);
  second.FailWrites("write errlog.log: disk full");
  // The failed write is dropped and not retried later; a late "lost" line in second would make
  // MessageOf report "lost" instead of "after".
  log.Error("lost");  // nothing happens
  second.FailWrites("");
  log.Error("after");
  EXPECT_THAT(first.contents(), ::testing::HasSubstr(R"("message":"before")"));
  EXPECT_EQ(MessageOf(second.contents()), R"("after")");
}

// An output that counts writers inside Write: more than one at a time means
// the logger let two threads write at once.
class OverlapDetector : public Output {
 public:
  Status Write(std::string_view bytes) override {
    // fetch_add returns the count before this writer entered, so nonzero means another thread is
    // inside Write; the yield widens that window so an overlap is more likely to show.
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    std::this_thread::yield();
    lines_ += std::count(bytes.begin(), bytes.end(), '\n');  // only safe under the logger's lock
    inside_.fetch_sub(1);
    return Status::Ok();
  }
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
  // A plain counter whose final total is exact only if no two writes overlap.
  long lines_ = 0;
};

// 16 × 500 = 8000 lines in each concurrent test.
constexpr int kThreads = 16;
constexpr int kLinesPerThread = 500;

void LogFromManyThreads(Logger& log) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        // The t and i numbers make every message unique, and i % 300 varies the padding from 0 to
        // 299 x's so lines of many sizes interleave.
        log.Error("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                  std::string(static_cast<std::size_t>(i % 300), 'x'));
      }
    });
  }
  // Every thread is joined before returning, so callers read results only after all lines are
  // logged.
  for (std::thread& th : threads) th.join();
}

TEST(LoggerConcurrent, WritesOneLineAtATime) {
  OverlapDetector out;
  Logger log("web", out);
  LogFromManyThreads(log);
  EXPECT_FALSE(out.overlapped_);
  EXPECT_EQ(out.lines_, kThreads * kLinesPerThread);
}

TEST(LoggerConcurrent, FileHoldsWholeSeparateLines) {
  namespace fs = std::filesystem;
  // The steady clock count keeps the name different from run to run.
  const fs::path path =
      fs::temp_directory_path() /
      ("tallyvane-logger-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".log");
  {
    Result<File> file = File::Open(path.string(), File::Mode::kAppend);
    ASSERT_TRUE(file) << file.error().message();
    FileOutput out(std::move(*file));
    Logger log("web", out);
    // Leaving this scope ends the logger and the file output before the file is read back.
    LogFromManyThreads(log);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string contents((std::istreambuf_iterator<char>(in)), {});
  const std::string head = R"(,"level":"ERROR","prefix":"web","file":"logger_test.cpp","line":")";
  const std::string message = R"(","message":"thread )";
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : SplitLines(contents)) {
    // {"time":"...","level":...,"line":"<n>","message":"thread <t> line <i> xxx"}
    const std::string rest = AfterTime(line);
    ASSERT_EQ(rest.rfind(head, 0), 0u) << line;
    const std::size_t at = rest.find(message);
    ASSERT_NE(at, std::string::npos) << line;
    int t = -1, i = -1, used = 0;
    ASSERT_EQ(std::sscanf(rest.c_str() + at + message.size(), "%d line %d %n", &t, &i, &used), 2)
        << line;
    const std::string tail = rest.substr(at + message.size() + static_cast<std::size_t>(used));
    EXPECT_EQ(tail, std::string(static_cast<std::size_t>(i % 300), 'x') + "\"}") << line;
    // A repeated (t, i) pair fails here; together with the count of 8000 below, each line appears
    // exactly once.
    EXPECT_TRUE(seen.emplace(t, i).second) << line;
  }
  in.close();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove(path, ignored);
}

}  // namespace
}  // namespace tallyvane::logs
