// Test support for suites that start programs: the process environment,
// scratch directories, paths as the platform's file functions take them, and
// running a program with its output captured.
//
//   ScopedEnv path("PATH", NativePath(FAKE_POWERSHELL_DIR));
//   TempDir dir("collection");
//   ScopedCurrentDir cwd(dir.path());
//   ChildResult r = RunProgram(NativePath(COLLECTION_EXE), dir.path() / "capture");
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvane::testing {

// This process's environment variable, as child processes would inherit it.
std::optional<std::string> GetEnv(const std::string& name);
// Sets the variable, or removes it for std::nullopt, for this process and the
// children it starts from now on.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// A path of the build tree (as CMake wrote it) in the form this platform's
// file functions take: unchanged on POSIX; on Windows built on Linux and run
// under Wine, "/x/y" becomes "Z:\x\y".
std::string NativePath(std::string_view build_path);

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

// Replaces this process's standard input, for one scope, with an inheritable
// pipe that holds `bytes` and then ends: a child that wrongly inherited it
// would read them.
class ScopedStdinFeed {
 public:
  explicit ScopedStdinFeed(std::string_view bytes);
  ~ScopedStdinFeed();
  ScopedStdinFeed(const ScopedStdinFeed&) = delete;
  ScopedStdinFeed& operator=(const ScopedStdinFeed&) = delete;

 private:
  std::intptr_t saved_ = -1;  // the previous standard input (descriptor or HANDLE)
  std::intptr_t pipe_ = -1;   // the pipe's read end (Windows; POSIX uses descriptor 0)
};

struct ChildResult {
  bool started = false;
  std::uint32_t exit_code = 0;  // POSIX: 128 + signal number for a child ended by a signal
  std::string out;              // standard output, bytes as written
  std::string err;              // standard error, bytes as written
};

// Runs `program` without arguments in the current working directory, with
// standard input from the null device and both outputs captured through
// files in `capture_dir` (which must exist), and waits for it.
ChildResult RunProgram(const std::string& program, const std::filesystem::path& capture_dir);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes a whole file, replacing it.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tallyvane::testing
