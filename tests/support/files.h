// Files for tests: scratch directories, the working directory, whole files.
//
//   TempDir dir("collection");
//   ScopedCurrentDir cwd(dir.path());
//   WriteFile(dir.File("tallyvane.conf"), settings);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyvane::testing {

// A new empty directory, removed with its contents at the end of the scope.
class TempDir {
 public:
  explicit TempDir(std::string_view tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as UTF-8 text.
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Makes `dir` the working directory for one scope.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes a whole file, replacing it.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tallyvane::testing
