#include "common/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tallyvane {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own, so suites may run in parallel.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("tallyvane-file-" + std::string(info->name()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& leaf) const { return (dir_ / leaf).string(); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  fs::path dir_;
};

TEST_F(FileTest, AppendKeepsContentAndSharesTheFile) {
  const std::string path = Path("errlog.log");
  Put(path, "earlier run\n");

  Result<File> first = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(first) << first.error().message();
  // A second opener (another instance of the program) is let in.
  Result<File> second = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(second) << second.error().message();

  // Writes through either handle land at the end of the file as it is now.
  ASSERT_TRUE(first->Write("a\n"));
  ASSERT_TRUE(second->Write("b\n"));
  ASSERT_TRUE(first->Write("c\n"));
  EXPECT_EQ(Read(path), "earlier run\na\nb\nc\n");
}

TEST_F(FileTest, AppendCreatesMissingFile) {
  const std::string path = Path("accesslog.log");
  Result<File> file = File::Open(path, File::Mode::kAppend);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->name(), path);
  ASSERT_TRUE(file->Write("line\n"));
  EXPECT_EQ(Read(path), "line\n");
}

TEST_F(FileTest, RewriteEmptiesLongerFileAndCreatesMissingOne) {
  const std::string path = Path("collection.txt");
  Put(path, std::string(1000, 'x'));
  {
    Result<File> file = File::Open(path, File::Mode::kRewrite);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->Write("short\n"));
  }
  EXPECT_EQ(Read(path), "short\n");

  const std::string fresh = Path("new.txt");
  Result<File> file = File::Open(fresh, File::Mode::kRewrite);
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(file->Write("report"));
  EXPECT_EQ(Read(fresh), "report");
}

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
  Put(path, "old report\n");
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (std::FILE* probe = std::fopen(path.c_str(), "r+")) {
    std::fclose(probe);
    GTEST_SKIP() << "file modes do not bind this user (running as root?)";
  }

  for (File::Mode mode : {File::Mode::kRewrite, File::Mode::kAppend}) {
    Result<File> file = File::Open(path, mode);
    ASSERT_FALSE(file);
    // "permission denied" on POSIX systems; Windows says "access is denied"
    // and Wine "access denied".
    EXPECT_THAT(file.error().message(),
                ::testing::MatchesRegex("open .*collection\\.txt: .*denied"));
  }
  EXPECT_EQ(Read(path), "old report\n");
}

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

TEST_F(FileTest, WriteWithoutOpenFileFails) {
  File file;
  EXPECT_FALSE(file.is_open());
  Status s = file.Write("x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "write : file is not open");
}

}  // namespace
}  // namespace tallyvane
