/*
 * Checks File::Open in append and rewrite modes and File::Write. Each test opens paths inside its
 * own temporary directory and reads the bytes back to see what reached the disk. Failures are
 * expected as "open <path>: <reason>", with the system's reason lower-cased and without a closing
 * full stop.
 */
#include "common/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace tallyvane {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own, so suites may run in parallel.
class FileTest : public ::testing::Test {
 protected:
  // Gives a path for a file of that name inside this test's directory.
  std::string Path(const std::string& leaf) const { return dir_.File(leaf); }

  // Made anew for each test object, so tests never see each other's files.
  testing::TempDir dir_{"file"};
};

TEST_F(FileTest, AppendKeepsContentAndSharesTheFile) {
  const std::string path = Path("errlog.log");
  testing::WriteFile(path, "earlier run\n");

  Result<File> first = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(first) << first.error().message();
  // A second opener (another instance of the program) is let in.
  Result<File> second = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(second) << second.error().message();

  // Writes through either handle land at the end of the file as it is now.
  ASSERT_TRUE(first->Write("a\n"));
  ASSERT_TRUE(second->Write("b\n"));
  ASSERT_TRUE(first->Write("c\n"));
  EXPECT_EQ(testing::ReadFile(path), "earlier run\na\nb\nc\n");
}

TEST_F(FileTest, AppendCreatesMissingFile) {
  const std::string path = Path("accesslog.log");
  Result<File> file = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->name(), path);
  ASSERT_TRUE(file->Write("line\n"));
  EXPECT_EQ(testing::ReadFile(path), "line\n");
}

TEST_F(FileTest, RewriteEmptiesLongerFileAndCreatesMissingOne) {
  const std::string path = Path("collection.txt");
  testing::WriteFile(path, std::string(1000, 'x'));
  {
    Result<File> file = File::Open(path, File::Mode::kRewrite);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->Write("short\n"));
  }
  EXPECT_EQ(testing::ReadFile(path), "short\n");

  const std::string fresh = Path("new.txt");
  Result<File> file = File::Open(fresh, File::Mode::kRewrite);
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(file->Write("report"));
  EXPECT_EQ(testing::ReadFile(fresh), "report");
}

// Both modes give the same "is a directory" reason.
TEST_F(FileTest, DirectoryIsRefusedInBothModes) {
  const std::string path = Path("errlog.log");
  fs::create_directory(path);
  for (File::Mode mode : {File::Mode::kAppend, File::Mode::kRewrite}) {
    Result<File> file = File::Open(path, mode);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), "open " + path + ": is a directory");
  }
}

TEST_F(FileTest, ReadOnlyFileIsRefusedAndLeftUnchanged) {
  const std::string path = Path("collection.txt");
  testing::WriteFile(path, "old report\n");
  // Removes every write bit, leaving the file readable only.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // If opening for update still works, file modes do not bind this user, so the refusals below
  // could not happen.
  if (std::FILE* probe = std::fopen(path.c_str(), "r+")) {
    std::fclose(probe);
    GTEST_SKIP() << "file modes do not bind this user (running as root?)";
  }

  // Rewrite is tried first; the unchanged contents at the end show that a refused open does not
  // truncate the file.
  for (File::Mode mode : {File::Mode::kRewrite, File::Mode::kAppend}) {
    Result<File> file = File::Open(path, mode);
    ASSERT_FALSE(file);
    // "permission denied" on POSIX systems; Windows says "access is denied"
    // and Wine "access denied".
    EXPECT_THAT(file.error().message(),
                ::testing::MatchesRegex("open .*collection\\.txt: .*denied"));
  }
  EXPECT_EQ(testing::ReadFile(path), "old report\n");
}

// The missing parent directory makes the open fail with a system reason whose form is then
// checked.
TEST_F(FileTest, SystemReasonIsLowerCasedWithoutFullStop) {
  const std::string path = Path("missing/errlog.log");
  Result<File> file = File::Open(path, File::Mode::kAppend);
  ASSERT_FALSE(file);
  const std::string& text = file.error().message();
  const std::string prefix = "open " + path + ": ";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  ASSERT_GT(text.size(), prefix.size());
  const char first = text[prefix.size()];
  EXPECT_FALSE(first >= 'A' && first <= 'Z') << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_NE(text.back(), '\n') << text;
}

// A default-constructed File is closed; its empty name leaves "write " directly followed by ": ".
TEST_F(FileTest, WriteWithoutOpenFileFails) {
  File file;
  EXPECT_FALSE(file.is_open());
  Status s = file.Write("x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "write : file is not open");
}

}  // namespace
}  // namespace tallyvane
