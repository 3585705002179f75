#include "platform/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length <= 0) continue;
    buffer[length] = '\0';
    // The fields after the command name, which may hold blanks and parentheses.
    const char* after = std::strrchr(buffer, ')');
    if (after == nullptr) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(after + 1, " %c %d", &state, &parent) == 2 && parent == self) {
      children.push_back(pid);
    }
  }
  closedir(proc);
  return children;
}

}  // namespace

void AdoptDescendants() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

void EndDescendants() {
  for (int round = 0; round < 50; ++round) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> children = ChildProcesses();
    if (children.empty()) return;
    for (pid_t child : children) kill(child, round < 20 ? SIGTERM : SIGKILL);
    // Bounded wait for them to go: 50 rounds of at most 100 ms.
    poll(nullptr, 0, 100);
  }
}

void ExitNow(int code) { _exit(code); }

}  // namespace platform
