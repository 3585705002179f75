/*
 * Tests that need a screen are run here against a private X server, in a child process started
 * from this same executable. ExpectPassOnOwnDisplay ties the parts together: the server must have
 * reported its display number before the child starts, and it lives until the child has ended. The
 * child gets an environment variable that OnOwnDisplay looks for, so a test can tell which side it
 * runs on.
 */
#include "tests/support/own_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gtest/gtest.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace testing_support {
namespace {

// How long Xvfb may take to come up on a loaded machine.
constexpr int kStartTimeoutMs = 30000;

// Gives the exit code, or -1 for a child ended by a signal, so that a crash is not taken for
// success.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

OwnDisplay::OwnDisplay() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The server writes its display number to descriptor 3 once it accepts connections.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's own ends close on exec; the copy at descriptor 3 does not, so it is the one the
  // server writes to.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                        "1280x1024x24", "-nolisten",  "tcp", nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end still open here, a server that dies early would not end the read below, and the
  // wait would run to its timeout.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return;
  }
  // Kept before the wait, so the destructor stops the server even when no number arrives.
  pid_ = pid;
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  // The number may come in pieces, so reading goes on to the line end: "99\n" gives ":99". Without
  // a full line the name stays empty.
  while (number.find('\n') == std::string::npos && poll(&readable, 1, kStartTimeoutMs) > 0) {
    char buffer[32];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  const size_t end = number.find('\n');
  if (end != std::string::npos && end > 0) name_ = ":" + number.substr(0, end);
}

OwnDisplay::~OwnDisplay() {
  // kill with 0 or -1 would signal a whole group of processes instead of one server.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  WaitForExit(pid_);
}

ChildTest RunChildTest(const std::string& filter,
                       const std::vector<std::pair<std::string, std::string>>& env_changes) {
  ChildTest result;
  TempDir temp;
  const std::string output = temp.File("output.txt");
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : env_changes) {
      const std::string prefix = name + "=";
      // The "=" in the prefix keeps DISPLAY from matching a longer name that begins with it.
      if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) replaced = true;
    }
    if (!replaced) env_strings.push_back(*e);
  }
  for (const auto& [name, value] : env_changes) {
    // An empty value removes the variable: the inherited entry was left out above and none is
    // added.
    if (!value.empty()) env_strings.push_back(name + "=" + value);
  }
  std::vector<char*> env;
  // These pointers lead into env_strings, which must not change from here until the child is
  // started.
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  // The real path, not /proc/self/exe: the child finds the GTK module next to it.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return result;
  // readlink adds no terminating null, so the length must be given.
  std::string self(path, static_cast<size_t>(length));
  std::string filter_arg = "--gtest_filter=" + filter;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter_arg.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Runs after the open above, so errors go to the same file as the output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  result.exit_code = WaitForExit(pid);
  result.output = ReadWholeFile(output);
  return result;
}

void ExpectPassOnOwnDisplay(const std::string& filter) {
  OwnDisplay display;
  // Leaves the function on failure, so no child is started without a display.
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const ChildTest child = RunChildTest(
      filter,
      {{"DISPLAY", display.name()}, {"WAYLAND_DISPLAY", ""}, {"METERS_OWN_DISPLAY_CHILD", "1"}});
  EXPECT_EQ(child.exit_code, 0) << child.output;
  // A child that ran nothing, or skipped, has not shown anything.
  EXPECT_EQ(child.output.find("[  SKIPPED ]"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ]"), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find("[  PASSED  ] 0 tests"), std::string::npos) << child.output;
}

bool OnOwnDisplay() { return std::getenv("METERS_OWN_DISPLAY_CHILD") != nullptr; }

}  // namespace testing_support
