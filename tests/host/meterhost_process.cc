/*
 * Starts meterhost as a child process with its standard streams redirected and collects its output
 * and exit status. Spawn does the starting for both ways of use: MeterhostProcess keeps a child
 * running so that a test can read, signal and wait for it, while RunToEnd gathers everything until
 * the output ends. Time limits are deadlines on one monotonic clock, and a child that overruns its
 * limit in Wait or RunToEnd is killed and reaped.
 */
#include "tests/host/meterhost_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace testing_support {
namespace {

// The monotonic clock keeps deadlines right when the wall clock is set. For example, 5 s and
// 250000000 ns give 5250.
uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Inherited variables that extra names too are dropped before extra is appended. Otherwise the
// child would get two entries of one name, and a lookup could find the inherited one.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& e : extra) replaced |= e.substr(0, e.find('=')) == name;
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

// The master side of a new pseudo terminal and the path of its other side; -1 on failure.
int OpenTerminal(std::string* other_side) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  char name[256];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return -1;
  }
  *other_side = name;
  return master;
}

// With err null, standard error goes to /dev/null. With in_reader, the read end of the input
// pipe stays with the caller too; with a terminal, standard input is its other side. With
// out_path, standard output is that file ("": closed) and *out a pipe that ends at once.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* out,
            int* err, int* in, int* in_reader = nullptr, bool terminal = false,
            const std::string* out_path = nullptr) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Close-on-exec keeps these ends out of the child, which gets only the copies made by dup2. A
  // child holding the write end of its own input would never see that input end.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(in_pipe, O_CLOEXEC) != 0) {
    return -1;
  }
  std::string terminal_path;
  if (terminal) {
    // The terminal's master takes the place of the pipe's write end, so the caller writes to it
    // and closes it through *in just the same.
    close(in_pipe[1]);
    in_pipe[1] = OpenTerminal(&terminal_path);
    if (in_pipe[1] < 0) return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal) {
    posix_spawn_file_actions_addopen(&actions, 0, terminal_path.c_str(), O_RDWR, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  }
  if (out_path == nullptr) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else if (out_path->empty()) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    // There is no O_CREAT here, so the file must already exist.
    posix_spawn_file_actions_addopen(&actions, 1, out_path->c_str(), O_WRONLY, 0);
  }
  if (err != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> argv_text = {METERS_METERHOST};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argv_text, which must therefore stay unchanged until the spawn
  // is done. The same holds for envp and env_text.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = MergedEnvironment(env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends, or reading would never reach the end of output after
  // the child has gone. With out_path this is also what makes *out end at once.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_reader != nullptr && !terminal) {
    // Non-blocking, so that ReadBackInput stops at an empty pipe. The flag belongs to the open
    // file description, so it applies to the child's standard input as well.
    fcntl(in_pipe[0], F_SETFL, O_NONBLOCK);
    *in_reader = in_pipe[0];
  } else {
    close(in_pipe[0]);
  }
  *out = out_pipe[0];
  if (err != nullptr) {
    *err = err_pipe[0];
  } else {
    close(err_pipe[0]);
  }
  *in = in_pipe[1];
  return pid;
}

}  // namespace

// A zombie counts as gone. The state letter stands two places after the last ')', searched from
// the end because the process name may hold parentheses itself: in "12 (sh) Z 1" the ')' is at
// index 6 and the Z at 8, giving false.
bool ProcessExists(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() &&
         line[close_paren + 2] != 'Z';
}

MeterhostProcess::MeterhostProcess(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env, MeterhostInput input) {
  pid_ = Spawn(args, env, &out_, nullptr, &in_,
               input == MeterhostInput::kSharedPipe ? &in_reader_ : nullptr,
               input == MeterhostInput::kTerminal);
}

MeterhostProcess::~MeterhostProcess() {
  // A reaped pid must not be signalled, since the system may have given it to another process.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (in_ >= 0) close(in_);
  if (in_reader_ >= 0) close(in_reader_);
}

// Lines already buffered are served before the pipe is read again, and text after the newline
// stays for the next call. An unfinished line stays buffered too when the time runs out.
std::string MeterhostProcess::ReadLine(int timeout_ms) {
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  for (;;) {
    const size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    const uint64_t now = NowMs();
    if (now >= deadline || out_ < 0) return "";
    pollfd fd{out_, POLLIN, 0};
    // The check above guarantees now < deadline; the unsigned difference would wrap otherwise.
    if (poll(&fd, 1, static_cast<int>(deadline - now)) <= 0) return "";
    char chunk[4096];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      output_ended_ = true;
      return "";
    }
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

bool MeterhostProcess::ReadUntil(const std::string& line, int timeout_ms) {
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  for (uint64_t now = NowMs(); now < deadline; now = NowMs()) {
    // Once the output has ended, ReadLine returns at once, so without this check the loop would
    // spin until the deadline. Whole lines still buffered are compared first.
    if ((out_ < 0 || output_ended_) && buffer_.find('\n') == std::string::npos) return false;
    if (ReadLine(static_cast<int>(deadline - now)) == line) return true;
  }
  return false;
}

void MeterhostProcess::Signal(int signal_number) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

void MeterhostProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool MeterhostProcess::WriteInput(const std::string& text) {
  return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Takes the text out of the pipe, so the child can no longer read it. Without a kept reader the
// result is empty.
std::string MeterhostProcess::ReadBackInput() {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while (in_reader_ >= 0 && (got = read(in_reader_, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

void MeterhostProcess::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

// Output that arrives during the wait is thrown away, not buffered, so lines a test needs must be
// read before. A child ended by a signal gives -1, just like one that ran out of time.
int MeterhostProcess::Wait(int timeout_ms) {
  if (pid_ <= 0 || reaped_) return -1;
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  int status = 0;
  while (NowMs() < deadline) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Drain output so a chatty child never blocks on a full pipe.
    pollfd fd{out_, POLLIN, 0};
    if (out_ >= 0 && !stalled_ && poll(&fd, 1, 20) > 0) {
      char chunk[4096];
      if (read(out_, chunk, sizeof chunk) <= 0) {
        close(out_);
        out_ = -1;
      }
    } else if (out_ < 0 || stalled_) {
      // With nothing to drain, this pause keeps the loop from spinning on waitpid.
      poll(nullptr, 0, 20);
    }
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
  return -1;
}

namespace {

// Both streams are read side by side, because a child blocked on a full error pipe would never
// finish its standard output.
Finished RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string* out_path, int timeout_ms) {
  Finished finished;
  int out = -1, err = -1, in = -1;
  const pid_t pid = Spawn(args, env, &out, &err, &in, nullptr, false, out_path);
  if (pid <= 0) return finished;
  // The child finds its input at an end from the start.
  close(in);
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  bool out_open = true, err_open = true;
  while ((out_open || err_open) && NowMs() < deadline) {
    // poll skips negative descriptors, so a stream that has ended no longer wakes the loop.
    pollfd fds[2] = {{out_open ? out : -1, POLLIN, 0}, {err_open ? err : -1, POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    char chunk[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? finished.out : finished.err).append(chunk, static_cast<size_t>(got));
      }
    }
  }
  int status = 0;
  // A stream still open here means the deadline passed; the kill must come before the blocking
  // waitpid.
  if (out_open || err_open) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(out);
  close(err);
  finished.exit_code = (!out_open && !err_open && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return finished;
}

}  // namespace

Finished RunMeterhost(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeout_ms) {
  return RunToEnd(args, env, nullptr, timeout_ms);
}

Finished RunMeterhostWithOutput(const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const std::string& output_path,
                                int timeout_ms) {
  return RunToEnd(args, env, &output_path, timeout_ms);
}

}  // namespace testing_support
