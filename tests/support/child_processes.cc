/*
 * Lets tests look at processes, above all at the children of the test process. The process table
 * class hands its calls on to the native platform and narrows only the listing, by parent pid. The
 * free functions read /proc, or wait in a way that leaves the child's exit status in place. A test
 * can therefore wait for a child's end, look for unreaped children and still leave the reaping to
 * the owner.
 */
#include "tests/support/child_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace testing_support {

std::vector<platform::ProcessEntry> OwnChildrenProcessTable::List() {
  std::vector<platform::ProcessEntry> children;
  for (platform::ProcessEntry& entry : platform::NativePlatform().processes.List()) {
    // The entry is moved out of the temporary list, which the loop keeps alive until it ends.
    if (entry.parent_pid == static_cast<int64_t>(getpid())) children.push_back(std::move(entry));
  }
  return children;
}

std::optional<int64_t> OwnChildrenProcessTable::Spawn(const platform::SpawnRequest& request) {
  return platform::NativePlatform().processes.Spawn(request);
}

bool OwnChildrenProcessTable::HasExited(int64_t pid) {
  return platform::NativePlatform().processes.HasExited(pid);
}

int OwnChildrenProcessTable::Wait(int64_t pid) {
  return platform::NativePlatform().processes.Wait(pid);
}

std::optional<std::string> OwnChildrenProcessTable::Environment(const std::string& name) {
  return platform::NativePlatform().processes.Environment(name);
}

bool OwnChildrenProcessTable::IsLocked(const std::string& path) {
  return platform::NativePlatform().processes.IsLocked(path);
}

platform::LockFault OwnChildrenProcessTable::CheckLock(const std::string& path) {
  return platform::NativePlatform().processes.CheckLock(path);
}

std::vector<int64_t> ZombieChildren() {
  std::vector<int64_t> zombies;
  std::error_code error;
  // With the error code given, a /proc that cannot be opened yields an empty loop instead of an
  // exception.
  for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWholeFile(item.path().string() + "/stat");
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    // For "12 (a) b) Z 7" the last parenthesis precedes " Z 7", so the state is two characters on
    // and strtol starts at the blank before 7. A process that ended meanwhile gives an empty text
    // and is skipped.
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    const long ppid = std::strtol(stat.c_str() + close + 3, nullptr, 10);
    if (state == 'Z' && ppid == static_cast<long>(getpid()))
      zombies.push_back(std::strtoll(name.c_str(), nullptr, 10));
  }
  return zombies;
}

bool BlockUntilEnded(int64_t pid) {
  siginfo_t info{};
  for (;;) {
    // WNOWAIT keeps the ended child waitable; without it this call would reap the child and the
    // owner's own wait would fail.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return true;
    // A signal may interrupt the wait, which then starts again; other errors end it.
    if (errno != EINTR) return false;
  }
}

std::vector<std::string> MappedFiles(int64_t pid) {
  std::vector<std::string> files;
  std::istringstream maps(ReadWholeFile("/proc/" + std::to_string(pid) + "/maps"));
  // "address perms offset device inode path", the path absent for anonymous memory.
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path == std::string::npos) continue;
    std::string file = line.substr(path);
    // A library is mapped in several segments, each with a line of its own, so repeated paths are
    // dropped.
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace testing_support
