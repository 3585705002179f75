// The process table of /proc and children started with posix_spawn (or bound to their parent).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/posix/bound_child.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/posix_services.h"

extern char** environ;

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

// At most max_bytes of a small /proc file; nullopt when it cannot be opened.
std::optional<std::string> ReadProcFile(const std::string& path, size_t max_bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[512];
  while (data.size() < max_bytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (data.size() > max_bytes) data.resize(max_bytes);
  return data;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPidName(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// /proc/<pid>/stat reads "pid (comm) state ppid ..."; the command name may hold anything.
char ProcessState(const std::string& stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

int64_t ParentPid(const std::string& stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 3 >= stat.size()) return 0;
  return std::strtoll(stat.c_str() + close + 3, nullptr, 10);
}

// Where a child finds the lock of SpawnRequest::lock_path.
constexpr int kLockDescriptor = 3;

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The child's descriptors: standard input /dev/null, standard output and error the request's
// files, the lock (when there is one) as descriptor 3, nothing else of the host.
bool AddDescriptorActions(FileActions& actions, const SpawnRequest& request, int lock_fd) {
  // The working directory first, so that a relative stderr path lies inside it.
  if (!request.working_directory.empty() &&
      posix_spawn_file_actions_addchdir_np(actions.get(), request.working_directory.c_str()) != 0) {
    return false;
  }
  if (posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
      0) {
    return false;
  }
  const auto redirect = [&](int fd, const std::string& path) {
    return path.empty() ||
           posix_spawn_file_actions_addopen(actions.get(), fd, path.c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0;
  };
  if (!redirect(STDOUT_FILENO, request.stdout_path) ||
      !redirect(STDERR_FILENO, request.stderr_path)) {
    return false;
  }
  int first_closed = 3;
  if (lock_fd >= 0) {
    // dup2 leaves the copy without close-on-exec, so the lock survives the exec.
    if (posix_spawn_file_actions_adddup2(actions.get(), lock_fd, kLockDescriptor) != 0) {
      return false;
    }
    first_closed = kLockDescriptor + 1;
  }
  return posix_spawn_file_actions_addclosefrom_np(actions.get(), first_closed) == 0;
}

// Signals the host blocks or ignores are the host's business, not the child's.
bool SetDefaultSignals(SpawnAttributes& attributes) {
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  return posix_spawnattr_setsigmask(attributes.get(), &empty) == 0 &&
         posix_spawnattr_setsigdefault(attributes.get(), &defaults) == 0 &&
         posix_spawnattr_setflags(attributes.get(),
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

std::optional<pid_t> SpawnChild(const SpawnRequest& request, int lock_fd) {
  FileActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return std::nullopt;
  if (!AddDescriptorActions(actions, request, lock_fd) || !SetDefaultSignals(attributes)) {
    return std::nullopt;
  }
  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& argument : request.argv) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  // A failed exec is reported here and its child already reaped by the C library.
  if (posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

class PosixProcessTableImpl final : public ProcessTable {
 public:
  std::vector<ProcessEntry> List() override {
    std::vector<ProcessEntry> entries;
    DirPtr proc(opendir("/proc"));
    if (!proc) return entries;
    while (const dirent* item = readdir(proc.get())) {
      if (!IsPidName(item->d_name)) continue;
      const std::string folder = std::string("/proc/") + item->d_name;
      const auto stat = ReadProcFile(folder + "/stat", 1024);
      if (!stat) continue;  // gone meanwhile
      const char state = ProcessState(*stat);
      if (state == 'Z' || state == 'X') continue;  // ended, only not yet reaped

      ProcessEntry entry;
      entry.pid = std::strtoll(item->d_name, nullptr, 10);
      entry.parent_pid = ParentPid(*stat);
      std::string comm = ReadProcFile(folder + "/comm", 64).value_or("");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      entry.command_name = comm;

      char target[4096];
      const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
      if (length > 0) {
        std::string exe(target, static_cast<size_t>(length));
        static constexpr char kDeleted[] = " (deleted)";
        constexpr size_t kDeletedLength = sizeof kDeleted - 1;
        if (exe.size() > kDeletedLength &&
            exe.compare(exe.size() - kDeletedLength, kDeletedLength, kDeleted) == 0) {
          exe.resize(exe.size() - kDeletedLength);
        }
        entry.executable_name = BaseName(exe);
      }

      const std::string cmdline = ReadProcFile(folder + "/cmdline", 4096).value_or("");
      entry.first_argument = BaseName(cmdline.substr(0, cmdline.find('\0')));
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  std::optional<int64_t> Spawn(const SpawnRequest& request) override {
    if (request.argv.empty() || request.argv[0].empty()) return std::nullopt;
    // Taken before the start and handed to the child; this copy goes when Spawn returns.
    std::optional<int> lock;
    if (!request.lock_path.empty()) {
      lock = TakeFileLock(request.lock_path);
      if (!lock) return std::nullopt;
    }
    const std::optional<pid_t> pid = request.end_with_parent
                                         ? SpawnBoundChild(request, lock.value_or(-1))
                                         : SpawnChild(request, lock.value_or(-1));
    if (lock) close(*lock);
    if (!pid) return std::nullopt;
    // The pid may be that of a child reaped earlier: its kept exit code is not this child's.
    std::lock_guard<std::mutex> guard(mutex_);
    reaped_.erase(static_cast<int64_t>(*pid));
    return static_cast<int64_t>(*pid);
  }

  bool HasExited(int64_t pid) override {
    if (pid <= 0) return true;  // never "any child" or a process group
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_.count(pid) > 0) return true;
    int status = 0;
    for (;;) {
      const pid_t result = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
      if (result < 0 && errno == EINTR) continue;
      if (result == 0) return false;
      if (result > 0) reaped_[pid] = ExitCode(status);
      return true;
    }
  }

  int Wait(int64_t pid) override {
    if (pid <= 0) return -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto reaped = reaped_.find(pid);
      if (reaped != reaped_.end()) {
        const int code = reaped->second;
        reaped_.erase(reaped);
        return code;
      }
    }
    int status = 0;
    for (;;) {
      const pid_t result = waitpid(static_cast<pid_t>(pid), &status, 0);
      if (result < 0 && errno == EINTR) continue;
      if (result < 0) return -1;
      return ExitCode(status);
    }
  }

  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  bool IsLocked(const std::string& path) override { return FileLockHeld(path); }
  LockFault CheckLock(const std::string& path) override { return FileLockFault(path); }

 private:
  std::mutex mutex_;
  std::map<int64_t, int> reaped_;  // exit codes of children HasExited has reaped
};

}  // namespace

ProcessTable& PosixProcessTable() {
  static PosixProcessTableImpl table;
  return table;
}

namespace {

// The id is asked for at every open of the guide; a forked child forgets its parent's.
std::atomic<int64_t> own_id{0};

void ForgetOwnId() { own_id.store(0, std::memory_order_relaxed); }

}  // namespace

int64_t CurrentProcessId() {
  const int64_t kept = own_id.load(std::memory_order_relaxed);
  if (kept != 0) return kept;
  static const bool forgotten_at_fork = pthread_atfork(nullptr, nullptr, &ForgetOwnId) == 0;
  const int64_t id = getpid();
  if (forgotten_at_fork) own_id.store(id, std::memory_order_relaxed);
  return id;
}

}  // namespace platform
