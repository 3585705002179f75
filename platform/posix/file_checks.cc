/*
 * Answers questions about a path with single system calls: its kind and size, whether this process
 * may read or run it, and where the running program lies.
 */
#include "platform/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<PathFacts> PathFactsOf(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder, and a dangling link
  // gives nullopt.
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  PathFacts facts;
  facts.kind = S_ISREG(info.st_mode)   ? PathKind::kFile
               : S_ISDIR(info.st_mode) ? PathKind::kFolder
                                       : PathKind::kOther;
  facts.size = static_cast<uint64_t>(info.st_size);
  return facts;
}

bool CanRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool CanRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool MakeRunnable(const std::string& path) { return chmod(path.c_str(), 0755) == 0; }

std::optional<std::string> RunningProgramPath() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace platform
