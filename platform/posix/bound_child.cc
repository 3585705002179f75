// The watcher of SpawnBoundChild. Between fork and exec only async-signal-safe calls are made:
// everything that allocates is prepared before the fork.
#include "platform/posix/bound_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

constexpr int kLockDescriptor = 3;
constexpr int kReportDescriptor = 4;  // the program's copy of the report pipe, close-on-exec
constexpr int kHighDescriptors = 10;  // where descriptors wait while 0 to 4 are rearranged
constexpr int kNotStarted = 127;
constexpr time_t kGraceSeconds = 5;  // from SIGTERM to SIGKILL for a group that lingers

// What the forked processes need, made before the fork.
struct Prepared {
  std::vector<std::string> programs;  // argv[0] as found on PATH, in search order
  std::vector<char*> argv;
  const char* working_directory = nullptr;
  const char* stdout_path = nullptr;
  const char* stderr_path = nullptr;
};

Prepared Prepare(const SpawnRequest& request) {
  Prepared prepared;
  const std::string& name = request.argv[0];
  if (name.find('/') != std::string::npos) {
    prepared.programs.push_back(name);
  } else {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
      const size_t end = folders.find(':', start);
      const std::string folder = folders.substr(start, end - start);
      prepared.programs.push_back((folder.empty() ? "." : folder) + "/" + name);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const std::string& argument : request.argv) {
    prepared.argv.push_back(const_cast<char*>(argument.c_str()));
  }
  prepared.argv.push_back(nullptr);
  const auto optional_path = [](const std::string& path) {
    return path.empty() ? nullptr : path.c_str();
  };
  prepared.working_directory = optional_path(request.working_directory);
  prepared.stdout_path = optional_path(request.stdout_path);
  prepared.stderr_path = optional_path(request.stderr_path);
  return prepared;
}

[[noreturn]] void Fail(int report) {
  const int error = errno;
  ssize_t written;
  do {
    written = write(report, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(kNotStarted);
}

// Opens path as descriptor fd, without close-on-exec.
bool OpenAs(int fd, const char* path, int flags) {
  const int opened = open(path, flags | O_CLOEXEC, 0644);
  if (opened < 0) return false;
  if (opened == fd) return fcntl(fd, F_SETFD, 0) == 0;
  const bool moved = dup2(opened, fd) == fd;
  close(opened);
  return moved;
}

[[noreturn]] void RunProgram(const Prepared& prepared, pid_t watcher, int report, int lock_fd) {
  setpgid(0, 0);  // the watcher makes the group too; either suffices
  // Should the watcher be gone already, the program is not started at all.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != watcher) Fail(report);
  // Out of the way of 0 to 4, which may be any of them when the host runs without standard files.
  report = fcntl(report, F_DUPFD_CLOEXEC, kHighDescriptors);
  if (report < 0) _exit(kNotStarted);
  if (lock_fd >= 0 && (lock_fd = fcntl(lock_fd, F_DUPFD_CLOEXEC, kHighDescriptors)) < 0) {
    Fail(report);
  }
  // The working directory first, so that relative output paths lie inside it.
  if (prepared.working_directory != nullptr && chdir(prepared.working_directory) != 0) {
    Fail(report);
  }
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  if (!OpenAs(STDIN_FILENO, "/dev/null", O_RDONLY) ||
      (prepared.stdout_path != nullptr && !OpenAs(STDOUT_FILENO, prepared.stdout_path, kWrite)) ||
      (prepared.stderr_path != nullptr && !OpenAs(STDERR_FILENO, prepared.stderr_path, kWrite))) {
    Fail(report);
  }
  if (lock_fd >= 0 && dup2(lock_fd, kLockDescriptor) != kLockDescriptor) Fail(report);
  if (dup3(report, kReportDescriptor, O_CLOEXEC) != kReportDescriptor) Fail(report);
  report = kReportDescriptor;
  if (lock_fd < 0) close(kLockDescriptor);
  close_range(kReportDescriptor + 1, ~0U, 0);

  // Signals the host blocks, ignores or handles are not the program's business.
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &defaults, nullptr);  // fails harmlessly for KILL, STOP
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int error = ENOENT;
  for (const std::string& program : prepared.programs) {
    execve(program.c_str(), prepared.argv.data(), environ);
    // A folder of PATH without it, or one we may not search: the next one may hold it.
    if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
      error = errno;
      break;
    }
    if (errno == EACCES) error = EACCES;
  }
  errno = error;
  Fail(report);
}

[[noreturn]] void Watch(pid_t program) {
  sigset_t wanted;
  sigemptyset(&wanted);
  for (const int signal_number : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    sigaddset(&wanted, signal_number);
  }
  bool ending = false;
  for (;;) {
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(program, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != 0) {
      if (reaped > 0 && WIFEXITED(status)) _exit(WEXITSTATUS(status));
      kill(getpid(), SIGKILL);  // the host reads a program ended by a signal as -1
      _exit(kNotStarted);
    }
    const timespec grace = {kGraceSeconds, 0};
    const int got = ending ? sigtimedwait(&wanted, nullptr, &grace) : sigwaitinfo(&wanted, nullptr);
    if (got < 0 && errno == EAGAIN) {
      kill(-program, SIGKILL);
    } else if (got > 0 && got != SIGCHLD && !ending) {
      ending = true;
      kill(-program, SIGTERM);
    }
  }
}

}  // namespace

std::optional<pid_t> SpawnBoundChild(const SpawnRequest& request, int lock_fd) {
  if (request.argv.empty() || request.argv[0].empty()) return std::nullopt;
  const Prepared prepared = Prepare(request);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t host = getpid();
  const pid_t watcher = fork();
  if (watcher == 0) {
    // Everything blocked: the host's handlers must not run here, and sigwaitinfo takes them.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    // Waited for, not ignored: an ignored SIGCHLD would reap the program unseen.
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    for (const int signal_number : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      sigaction(signal_number, &defaults, nullptr);
    }
    // Should the host have ended before prctl, getppid tells: the program is not started then.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != host) Fail(report[1]);
    const pid_t self = getpid();
    const pid_t program = fork();
    if (program < 0) Fail(report[1]);
    if (program == 0) RunProgram(prepared, self, report[1], lock_fd);
    // Either this or the program's own call makes the group before anyone signals it.
    setpgid(program, program);
    close_range(0, ~0U, 0);  // the lock and the report pipe belong to the program alone
    Watch(program);
  }
  close(report[1]);
  if (watcher < 0) {
    close(report[0]);
    return std::nullopt;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got <= 0) return watcher;  // the program's exec closed the last writer
  int status = 0;
  while (waitpid(watcher, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

}  // namespace platform
