#include "host/run_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {
namespace {

int g_signal_pipe[2] = {-1, -1};

// How long an ending host waits for a plug-in's call still running.
constexpr int kShutdownWaitMs = 500;

void OnSignal(int signal_number) {
  const int saved = errno;
  const unsigned char code = static_cast<unsigned char>(signal_number);
  if (g_signal_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(g_signal_pipe[1], &code, 1);
  }
  errno = saved;
}

// Puts a terminal into single-key mode for the scope.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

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

// What woke the loop; true when it is to end.
bool HandleWake(MeterRunner& runner, const LoopOptions& options, const pollfd& signals,
                const pollfd* input, const pollfd* output, bool& input_open) {
  if (output != nullptr && output->revents != 0) return true;  // POLLERR, POLLHUP or POLLNVAL
  if (signals.revents & POLLIN) {
    unsigned char code = 0;
    while (read(g_signal_pipe[0], &code, 1) == 1) {
      if (code != SIGUSR1) return true;
      // The texts come back through the next round, as soon as the calls have run.
      for (size_t index : options.call_on_usr1) runner.Request(index);
    }
  }
  if (input != nullptr && (input->revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      if (options.end_with_input) return true;
      input_open = false;
    } else if (got > 0 && options.quit_key &&
               std::find(buffer, buffer + got, 'q') != buffer + got) {
      return true;
    }
  }
  return false;
}

}  // namespace

void InstallSignalHandlers() {
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  // A bar that goes away closes the pipe; writes then fail with EPIPE and the loop ends.
  signal(SIGPIPE, SIG_IGN);
}

int EndRun(std::unique_ptr<MeterRunner> runner, int code) {
  const bool clean = runner->Shutdown(kShutdownWaitMs);
  if (clean) {
    runner.reset();
  } else {
    // A plug-in is still inside a call: nothing of it may be unloaded or destroyed under it.
    static_cast<void>(runner.release());
  }
  EndDescendants();
  if (!clean) {
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}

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

int RunLoop(MeterRunner& runner, const LoopOptions& options) {
  InstallSignalHandlers();
  std::optional<RawTerminal> terminal;
  if (options.quit_key) terminal.emplace();
  const uint64_t started = MeterRunner::NowMs();
  bool input_open = options.end_with_input || options.quit_key;

  for (;;) {
    const uint64_t now = MeterRunner::NowMs();
    if (options.run_for_ms != 0 && now - started >= options.run_for_ms) return 0;
    std::vector<size_t> changed = runner.CallDue(now);
    for (size_t index : runner.TakeRedrawRequests()) {
      if (std::find(changed.begin(), changed.end(), index) == changed.end()) {
        changed.push_back(index);
      }
    }
    if (options.on_round && !options.on_round(changed)) return 0;

    const uint64_t next = runner.NextDue();
    uint64_t wait = next > now ? next - now : 0;
    if (options.run_for_ms != 0) wait = std::min(wait, options.run_for_ms - (now - started));
    wait = std::min<uint64_t>(wait, 60000);

    // Standard output is polled for nothing: poll still reports its reader gone.
    pollfd fds[5] = {
        {g_signal_pipe[0], POLLIN, 0}, {runner.wake_fd(), POLLIN, 0}, {options.end_fd, POLLIN, 0}};
    nfds_t count = 3;
    pollfd* input = nullptr;
    pollfd* output = nullptr;
    if (input_open) {
      input = &fds[count++];
      *input = {STDIN_FILENO, POLLIN, 0};
    }
    if (options.end_with_output) {
      output = &fds[count++];
      *output = {STDOUT_FILENO, 0, 0};
    }
    if (poll(fds, count, static_cast<int>(wait)) <= 0) continue;
    if (fds[2].revents != 0) return 0;
    if (HandleWake(runner, options, fds[0], input, output, input_open)) return 0;
  }
}

}  // namespace host
