// Runs a program and writes its peak resident memory, in KiB, to a file:
//
//   peak_rss <result file> <program> [arguments...]
//
// and, after it, the launcher's own peak (the floor of the figure). Exits
// with the program's exit status. A large parent (the Python script of the
// benchmark) cannot measure this itself: Linux counts into a child's peak
// the memory it held before exec, a copy of its parent's. This launcher is
// small, and posix_spawn starts the program from its memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// This process's own peak, VmHWM, in KiB; RUSAGE_SELF would include the
// copy of the parent's memory it started with.
long OwnPeakKib() {
  long kib = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    }
    std::fclose(status);
  }
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_rss <result file> <program> [arguments...]\n");
    return 2;
  }
  const long own_kib = OwnPeakKib();
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[2], /*file_actions=*/nullptr, /*attrp=*/nullptr, argv + 2,
                    environ) != 0) {
    std::perror(argv[2]);
    return 127;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 127;
  if (std::FILE* result = std::fopen(argv[1], "w")) {
    std::fprintf(result, "%ld %ld\n", usage.ru_maxrss, own_kib);
    std::fclose(result);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
