/*
 * Scratch directories and whole-file helpers for tests. TempDir picks a name that does not exist
 * yet and deletes the tree when destroyed, and ScopedCurrentDir saves the working directory before
 * changing it and goes back when destroyed.
 */
#include "tests/support/files.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace tallyvane::testing {

TempDir::TempDir(std::string_view tag) {
  std::random_device random;
  // The clock reading is taken once; each retry draws a new random number, so a name that already
  // exists just loops until create_directory makes a fresh directory.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("tallyvane-" + std::string(tag) + "-" + std::to_string(random()) + "-" +
             std::to_string(now % 1000000));
    if (std::filesystem::create_directory(path_)) return;  // false when it exists
  }
}

TempDir::~TempDir() {
  // Every error is ignored, so the destructor never throws and removal is best effort.
  std::error_code ignored;
  // Read-only files left by a test would stop the removal on Windows.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  // Going through u8string keeps both the name and the result UTF-8 on Windows too, where narrow
  // path conversions use the ANSI code page.
  const std::u8string text = (path_ / std::u8string(name.begin(), name.end())).u8string();
  return std::string(text.begin(), text.end());
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : saved_(std::filesystem::current_path()) {
  // Throws when `dir` cannot be entered; the old path is saved first so the destructor can return
  // to it.
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(saved_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the iterators meet at once and the
  // result is empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tallyvane::testing
