// What the host program asks of paths beyond reading and writing them: their kind and size,
// access for this user, the execute permission, and where the program itself lies.
#ifndef PLATFORM_FILE_CHECKS_H_
#define PLATFORM_FILE_CHECKS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class PathKind { kFile, kFolder, kOther };

struct PathFacts {
  PathKind kind = PathKind::kOther;
  uint64_t size = 0;
};

// The facts of what the path leads to (a link is followed), or nullopt when nothing is there.
std::optional<PathFacts> PathFactsOf(const std::string& path);

// Whether this user may read, or run, the path, as the system decides for the real user.
bool CanRead(const std::string& path);
bool CanRun(const std::string& path);

// Sets the permissions to rwxr-xr-x; false when they cannot be set.
bool MakeRunnable(const std::string& path);

// The full path of the running program, or nullopt when the system does not tell it.
std::optional<std::string> RunningProgramPath();

}  // namespace platform

#endif  // PLATFORM_FILE_CHECKS_H_
