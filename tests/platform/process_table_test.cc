#include "platform/process_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/platform.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::BlockUntilEnded;
using testing_support::CurrentDirectory;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::ZombieChildren;

class PosixProcessTableTest : public ::testing::Test {
 protected:
  PosixProcessTableTest() : start_directory_(CurrentDirectory()) {}

  // Checked after each test: no child is left unreaped, and starting children in other folders has
  // not moved the test process itself.
  ~PosixProcessTableTest() override {
    EXPECT_TRUE(ZombieChildren().empty());
    EXPECT_EQ(CurrentDirectory(), start_directory_);
  }

  // The error path comes before the output path, as in the request. A relative path in the script
  // or for a stream is resolved in the given folder.
  std::optional<int64_t> Shell(const std::string& script, const std::string& folder = "",
                               const std::string& stderr_path = "",
                               const std::string& stdout_path = "") {
    return table_.Spawn({{"/bin/sh", "-c", script}, folder, stderr_path, stdout_path});
  }

  // A copy of /bin/sleep under the given name that sleeps until it is killed.
  int64_t StartSleeper(const std::string& name) {
    // The copy gives the process the wanted file name, which the listing test looks for. The 600
    // seconds only have to outlast the test; the caller ends the sleeper with Kill.
    const std::string program = dir_.File(name);
    std::filesystem::copy_file("/bin/sleep", program);
    const std::optional<int64_t> pid = table_.Spawn({{program, "600"}, "", ""});
    EXPECT_TRUE(pid.has_value());
    return pid.value_or(0);
  }

  // Wait answers -1 for a child that a signal ended. It also reaps the child, so the destructor
  // finds no zombie.
  void Kill(int64_t pid) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(table_.Wait(pid), -1);
  }

  ProcessTable& table_ = NativePlatform().processes;
  TempDir dir_;
  const std::string start_directory_;
};

// The id is kept between calls; a forked child, grandchild included, has its own.
TEST(CurrentProcessIdTest, IsEveryProcessesOwnAfterAFork) {
  EXPECT_EQ(CurrentProcessId(), getpid());
  EXPECT_EQ(CurrentProcessId(), getpid());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    bool own = CurrentProcessId() == getpid();
    const pid_t grandchild = fork();
    if (grandchild == 0) _exit(CurrentProcessId() == getpid() ? 0 : 1);
    int status = 0;
    own = own && waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) &&
          WEXITSTATUS(status) == 0;
    _exit(own && CurrentProcessId() == getpid() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CurrentProcessId(), getpid());
}

TEST_F(PosixProcessTableTest, ChildGetsItsFolderNullInputAndErrorFile) {
  // The final cat ends at once only because its input is empty; on an inherited terminal it would
  // block, and Wait with it.
  const std::optional<int64_t> pid =
      Shell("pwd > where; echo complaint >&2; echo normal; cat > input", dir_.path(), "err.log");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.Wait(*pid), 0);
  EXPECT_EQ(ReadWholeFile(dir_.File("where")),
            std::filesystem::canonical(dir_.path()).string() + "\n");
  // A relative error path lies in the child's folder; only the error stream goes there.
  EXPECT_EQ(ReadWholeFile(dir_.File("err.log")), "complaint\n");
  // Existence is checked separately, because an empty text alone might not show that cat ran.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("input")));
  EXPECT_EQ(ReadWholeFile(dir_.File("input")), "");
}

TEST_F(PosixProcessTableTest, OutputFileIsItsOwnAndTruncated) {
  // The old text has 25 bytes and the new one 7, so a file opened without truncation would keep a
  // tail of the old run.
  ASSERT_TRUE(testing_support::WriteWholeFile(dir_.File("out.log"), "old text of a former run\n"));
  const std::optional<int64_t> pid =
      Shell("echo normal; echo complaint >&2", dir_.path(), "err.log", "out.log");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.Wait(*pid), 0);
  EXPECT_EQ(ReadWholeFile(dir_.File("out.log")), "normal\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("err.log")), "complaint\n");
}

TEST_F(PosixProcessTableTest, ErrorFileIsTruncated) {
  ASSERT_TRUE(testing_support::WriteWholeFile(dir_.File("err.log"), "old text of a former run\n"));
  // The error path is absolute here, while the tests above pass one relative to the child's
  // folder.
  const std::optional<int64_t> pid = Shell("echo new >&2", dir_.path(), dir_.File("err.log"));
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.Wait(*pid), 0);
  EXPECT_EQ(ReadWholeFile(dir_.File("err.log")), "new\n");
}

TEST_F(PosixProcessTableTest, HostDescriptorsStayWithTheHost) {
  const int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // A descriptor made by dup2 has no close-on-exec flag either, so 57 stays out of the child only
  // if the table keeps it out. The high number avoids those the shell opens for itself.
  ASSERT_EQ(dup2(fd, 57), 57);
  const std::optional<int64_t> pid = Shell("if [ -e /dev/fd/57 ]; then exit 1; fi; exit 0");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.Wait(*pid), 0);
  close(57);
  close(fd);
}

TEST_F(PosixProcessTableTest, HasExitedReapsAndKeepsTheExitCode) {
  const std::optional<int64_t> pid = Shell("exit 5");
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(BlockUntilEnded(*pid));
  // BlockUntilEnded leaves the child as a zombie and HasExited removes it. The exit code outlives
  // that reaping until one Wait collects it: the first gives 5, the second -1.
  EXPECT_EQ(ZombieChildren(), std::vector<int64_t>{*pid});
  EXPECT_TRUE(table_.HasExited(*pid));
  EXPECT_TRUE(ZombieChildren().empty());
  EXPECT_TRUE(table_.HasExited(*pid));
  EXPECT_EQ(table_.Wait(*pid), 5);
  EXPECT_EQ(table_.Wait(*pid), -1);  // no child any more
}

// Pids come round again (32768 of them on many systems): a new child that gets the pid of one
// reaped earlier is a running child, not the old one's kept exit code.
TEST_F(PosixProcessTableTest, ReusedPidIsANewChild) {
  // This code is deliberately not collected with Wait: the kept 5 is what could be mistaken for
  // the state of a later child with the same pid.
  const std::optional<int64_t> old = Shell("exit 5");
  ASSERT_TRUE(old.has_value());
  ASSERT_TRUE(BlockUntilEnded(*old));
  ASSERT_TRUE(table_.HasExited(*old));  // reaped, its exit code kept

  // The kernel hands out the pid after the last one given; other processes may take it first.
  const std::string last_pid = "/proc/sys/kernel/ns_last_pid";
  for (int attempt = 0; attempt < 20; ++attempt) {
    // If the old pid was 4321, writing 4320 makes 4321 the next candidate.
    if (!testing_support::WriteWholeFile(last_pid, std::to_string(*old - 1))) {
      // Only root can steer the pid counter; elsewhere the reuse cannot be forced.
      GTEST_SKIP() << "the pid reuse cannot be forced: " << last_pid << " cannot be written here";
    }
    const std::optional<int64_t> pid = table_.Spawn({{"/bin/sleep", "600"}, "", ""});
    ASSERT_TRUE(pid.has_value());
    const bool reused = *pid == *old;
    // Asked before the kill, since afterwards true would be the right answer for the new child as
    // well. The child is then killed and reaped even when the pid missed, so no attempt leaves a
    // process behind.
    const bool exited = table_.HasExited(*pid);
    kill(static_cast<pid_t>(*pid), SIGKILL);
    table_.Wait(*pid);
    if (reused) {
      EXPECT_FALSE(exited);
      return;
    }
  }
  GTEST_SKIP() << "the pid reuse could not be forced: the pid went to another process every time";
}

TEST_F(PosixProcessTableTest, RunningChildIsNotExited) {
  const int64_t pid = StartSleeper("sleeper");
  EXPECT_FALSE(table_.HasExited(pid));
  Kill(pid);
  // Wait has already taken the child away, and a pid without a child counts as exited.
  EXPECT_TRUE(table_.HasExited(pid));
}

TEST_F(PosixProcessTableTest, NoPidMeansNoOtherChild) {
  const int64_t pid = StartSleeper("sleeper");
  // 0 and -1 would mean "any child" to the system; they must not reap or wait for one.
  EXPECT_TRUE(table_.HasExited(0));
  EXPECT_TRUE(table_.HasExited(-1));
  // The running sleeper is the bait: a Wait that handed -1 to the system would block on it instead
  // of returning at once.
  EXPECT_EQ(table_.Wait(0), -1);
  EXPECT_EQ(table_.Wait(-1), -1);
  EXPECT_FALSE(table_.HasExited(pid));
  Kill(pid);
}

TEST_F(PosixProcessTableTest, FailedStartsLeaveNothing) {
  // The four starts fail on the program, the folder, the error file and an empty argument list.
  // None may return a pid, and a child that was already forked must have been reaped.
  EXPECT_FALSE(table_.Spawn({{dir_.File("missing program")}, "", ""}).has_value());
  EXPECT_FALSE(table_.Spawn({{"/bin/sh", "-c", "exit 0"}, dir_.File("no folder"), ""}));
  EXPECT_FALSE(table_.Spawn({{"/bin/sh", "-c", "exit 0"}, "", dir_.File("no/folder/err")}));
  EXPECT_FALSE(table_.Spawn({{}, "", ""}).has_value());
  EXPECT_TRUE(ZombieChildren().empty());
}

TEST_F(PosixProcessTableTest, ListShowsChildByEveryName) {
  // Not the grabber's name: hosts tested at the same time would take it for a running grabber.
  const int64_t pid = StartSleeper("GUIDEPROBE.EXE");
  const std::vector<ProcessEntry> entries = table_.List();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const ProcessEntry& e) { return e.pid == pid; });
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ(entry->executable_name, "GUIDEPROBE.EXE");
  EXPECT_EQ(entry->command_name, "GUIDEPROBE.EXE");
  EXPECT_EQ(entry->first_argument, "GUIDEPROBE.EXE");
  EXPECT_EQ(entry->parent_pid, getpid());
  EXPECT_TRUE(ProcessNameMatches(*entry, "guideprobe.exe"));
  const auto self = std::find_if(entries.begin(), entries.end(),
                                 [](const ProcessEntry& e) { return e.pid == getpid(); });
  EXPECT_NE(self, entries.end());
  Kill(pid);
}

TEST_F(PosixProcessTableTest, ListLeavesOutEndedChildren) {
  const std::optional<int64_t> pid = Shell("exit 0");
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(BlockUntilEnded(*pid));
  // An ended child keeps its pid until it is reaped, so the system may still show it. List has to
  // skip it without reaping it, or the Wait below could not get its exit code 0.
  for (const ProcessEntry& entry : table_.List()) EXPECT_NE(entry.pid, *pid);
  EXPECT_EQ(table_.Wait(*pid), 0);
}

TEST_F(PosixProcessTableTest, EnvironmentReadsTheHostsVariables) {
  testing_support::ScopedEnv set("METERS_TEST_VARIABLE", "a value");
  EXPECT_EQ(table_.Environment("METERS_TEST_VARIABLE"), "a value");
  // A null value removes the variable, and the answer is then nullopt rather than an empty text.
  testing_support::ScopedEnv unset("METERS_TEST_VARIABLE", nullptr);
  EXPECT_EQ(table_.Environment("METERS_TEST_VARIABLE"), std::nullopt);
}

SpawnRequest Locked(std::vector<std::string> argv, const std::string& lock_path,
                    const std::string& folder = "") {
  SpawnRequest request;
  request.argv = std::move(argv);
  request.working_directory = folder;
  request.lock_path = lock_path;
  return request;
}

// What another process sees of a lock: a forked copy of this test checks and tries to take it.
struct SeenFromAnotherProcess {
  bool locked = false;
  bool started = false;
};

SeenFromAnotherProcess LookFromAnotherProcess(const std::string& lock_path) {
  const pid_t pid = fork();
  if (pid == 0) {
    ProcessTable& table = NativePlatform().processes;
    int code = table.IsLocked(lock_path) ? 1 : 0;
    const std::optional<int64_t> child = table.Spawn(Locked({"/bin/true"}, lock_path));
    if (child) {
      table.Wait(*child);
      code |= 2;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return {(code & 1) != 0, (code & 2) != 0};
}

// Blocks until a process that is not our child has ended (false after ten seconds).
bool BlockUntilGone(pid_t pid) {
  // waitpid works only for own children, but a pidfd can be opened for other processes and becomes
  // readable when the process ends. ESRCH means it was gone already, which counts as success;
  // another error gives false.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd item{fd, POLLIN, 0};
  const bool ended = poll(&item, 1, 10000) == 1;
  close(fd);
  return ended;
}

TEST_F(PosixProcessTableTest, LockIsHeldByTheChildWhileItRuns) {
  const std::string lock = dir_.File("grabber.lock");
  EXPECT_FALSE(table_.IsLocked(lock));  // no file yet
  const std::optional<int64_t> pid = table_.Spawn(Locked({"/bin/sleep", "600"}, lock));
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(table_.IsLocked(lock));
  // Whoever asks, this process or another, no second child gets the lock.
  EXPECT_FALSE(table_.Spawn(Locked({"/bin/true"}, lock)).has_value());
  const SeenFromAnotherProcess other = LookFromAnotherProcess(lock);
  EXPECT_TRUE(other.locked);
  EXPECT_FALSE(other.started);

  // Kill also waits, so the child's descriptors are closed, and the lock with them, before the
  // next question.
  Kill(*pid);
  EXPECT_FALSE(table_.IsLocked(lock));
  const SeenFromAnotherProcess after = LookFromAnotherProcess(lock);
  EXPECT_FALSE(after.locked);
  EXPECT_TRUE(after.started);
}

TEST_F(PosixProcessTableTest, LockStaysWithADescendantThatOutlivesTheChild) {
  const std::string lock = dir_.File("grabber.lock");
  // The shell ends at once while its background sleep lives on with the inherited lock. The sleep
  // is no child of this process, so its pid has to come back through a file.
  const std::optional<int64_t> shell = table_.Spawn(Locked(
      {"/bin/sh", "-c", "sleep 600 >/dev/null 2>&1 & echo $! > descendant"}, lock, dir_.path()));
  ASSERT_TRUE(shell.has_value());
  EXPECT_EQ(table_.Wait(*shell), 0);
  const pid_t descendant = std::atoi(ReadWholeFile(dir_.File("descendant")).c_str());
  ASSERT_GT(descendant, 0);
  EXPECT_TRUE(table_.IsLocked(lock));
  EXPECT_TRUE(LookFromAnotherProcess(lock).locked);

  kill(descendant, SIGKILL);
  ASSERT_TRUE(BlockUntilGone(descendant));
  EXPECT_FALSE(table_.IsLocked(lock));
}

TEST_F(PosixProcessTableTest, LockThatCannotBeCreatedStartsNothing) {
  EXPECT_FALSE(table_.Spawn(Locked({"/bin/true"}, dir_.File("no folder/grabber.lock"))));
  EXPECT_FALSE(table_.IsLocked(dir_.File("no folder/grabber.lock")));
  // The child gets the lock as its descriptor 3 and nothing else of the host: not a file the
  // host holds open without close-on-exec.
  const std::string held = dir_.File("held");
  ASSERT_TRUE(testing_support::WriteWholeFile(held, ""));
  const int held_fd = open(held.c_str(), O_RDONLY);
  ASSERT_GE(held_fd, 0);
  // The script's exit code tells the failures apart: 1 if descriptor 3 is not the lock file, 2 if
  // the held file appears among the shell's descriptors. $$ stays the shell's own pid inside the
  // command substitutions.
  const std::string check = "[ \"$(readlink /proc/$$/fd/3)\" = '" + dir_.File("l") +
                            "' ] || exit 1; for f in /proc/$$/fd/*; do "
                            "[ \"$(readlink \"$f\")\" = '" +
                            held + "' ] && exit 2; done; exit 0";
  const std::optional<int64_t> pid = table_.Spawn(Locked({"/bin/sh", "-c", check}, dir_.File("l")));
  // The file must stay open until Spawn has returned, or there would be nothing to inherit.
  close(held_fd);
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.Wait(*pid), 0);
}

// The lock lies in a folder others may write: a link never leads the lock elsewhere, and only a
// regular file is taken. Each kind is refused and said as what it is; nothing outside is made.
TEST_F(PosixProcessTableTest, LockIsOnlyARegularFileNeverThroughALink) {
  const std::string outside = dir_.File("outside");
  ASSERT_TRUE(testing_support::WriteWholeFile(outside, "keep\n"));
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    LockFault fault;
  };
  const Case cases[] = {
      {"link to a file",
       [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); },
       LockFault::kNotAFile},
      {"dangling link",
       [&](const std::string& p) {
         ASSERT_EQ(symlink(dir_.File("made by the lock").c_str(), p.c_str()), 0);
       },
       LockFault::kNotAFile},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
       LockFault::kFolder},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       LockFault::kNotAFile},
      {"missing folder", [](const std::string&) {}, LockFault::kCannotOpen},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lock =
        std::string(c.fault == LockFault::kCannotOpen ? dir_.File("no/") : dir_.File("")) + "lock" +
        std::to_string(n++);
    c.make(lock);
    EXPECT_EQ(table_.CheckLock(lock), c.fault);
    EXPECT_FALSE(table_.Spawn(Locked({"/bin/true"}, lock)).has_value());
    EXPECT_FALSE(table_.IsLocked(lock));
  }
  EXPECT_EQ(ReadWholeFile(outside), "keep\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("made by the lock")));
  // A file without write permission (root writes whatever the mode).
  const std::string read_only = dir_.File("read-only.lock");
  ASSERT_TRUE(testing_support::WriteWholeFile(read_only, ""));
  chmod(read_only.c_str(), 0444);
  if (geteuid() != 0) {
    EXPECT_EQ(table_.CheckLock(read_only), LockFault::kNotWritable);
  }
  // A held lock, and the plain case.
  const std::string lock = dir_.File("grabber.lock");
  EXPECT_EQ(table_.CheckLock(lock), LockFault::kNone);
  const std::optional<int64_t> pid = table_.Spawn(Locked({"/bin/sleep", "600"}, lock));
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(table_.CheckLock(lock), LockFault::kHeld);
  Kill(*pid);
}

// A child bound to its parent starts like any other: its folder, standard files, the lock as
// descriptor 3 and nothing else of the host, its exit code; a start that fails leaves nothing.
TEST_F(PosixProcessTableTest, BoundChildStartsLikeAnyOther) {
  const auto bound = [](SpawnRequest request) {
    request.end_with_parent = true;
    return request;
  };
  const int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 57), 57);
  ASSERT_TRUE(testing_support::WriteWholeFile(dir_.File("out.log"), "old text of a former run\n"));
  const std::string lock = dir_.File("grabber.lock");
  const std::string script =
      "pwd > where; echo complaint >&2; echo normal; cat > input; "
      "[ \"$(readlink /proc/$$/fd/3)\" = '" +
      lock +
      "' ] || exit 1; [ -e /proc/$$/fd/57 ] && exit 3; "
      // Under a moved clock the preloaded faketime library opens its own descriptor at fd 4.
      "if [ -e /proc/$$/fd/4 ]; then case \"$(readlink /proc/$$/fd/4)\" in /dev/shm/faketime*) ;; "
      "*) exit 2;; esac; fi; exit 5";
  const std::optional<int64_t> pid =
      table_.Spawn(bound({{"/bin/sh", "-c", script}, dir_.path(), "err.log", "out.log", lock}));
  close(57);
  close(fd);
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(table_.IsLocked(lock) || table_.HasExited(*pid));
  EXPECT_EQ(table_.Wait(*pid), 5);
  EXPECT_FALSE(table_.IsLocked(lock));
  EXPECT_EQ(ReadWholeFile(dir_.File("where")),
            std::filesystem::canonical(dir_.path()).string() + "\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("err.log")), "complaint\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("out.log")), "normal\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("input")), "");

  // Found on PATH like posix_spawnp; ended by a signal it reads as -1.
  const std::optional<int64_t> killed = table_.Spawn(bound({{"sh", "-c", "kill -9 $$"}, "", ""}));
  ASSERT_TRUE(killed.has_value());
  EXPECT_EQ(table_.Wait(*killed), -1);

  EXPECT_FALSE(table_.Spawn(bound({{dir_.File("missing program")}, "", ""})));
  EXPECT_FALSE(table_.Spawn(bound({{"no-such-program-on-path"}, "", ""})));
  EXPECT_FALSE(table_.Spawn(bound({{"/bin/sh", "-c", "exit 0"}, dir_.File("no folder"), ""})));
  EXPECT_FALSE(table_.Spawn(bound({{"/bin/sh", "-c", "exit 0"}, "", dir_.File("no/folder/err")})));
  EXPECT_FALSE(table_.Spawn(bound({{}, "", ""})));
}

// The thread that started a bound child is killed: the child and what it started end too, the
// shell's own child included, which the kernel's parent-death signal alone would not reach.
TEST_F(PosixProcessTableTest, BoundChildEndsWithItsKilledParent) {
  const std::string pids = dir_.File("pids");
  const pid_t parent = fork();
  if (parent == 0) {
    SpawnRequest request{
        {"/bin/sh", "-c",
         "sleep 600 & echo $$ $! > '" + pids + ".new'; mv '" + pids + ".new' '" + pids + "'; wait"},
        "",
        ""};
    request.end_with_parent = true;
    const std::optional<int64_t> child = NativePlatform().processes.Spawn(request);
    if (child) NativePlatform().processes.Wait(*child);
    _exit(0);
  }
  ASSERT_GT(parent, 0);
  // Bounded: the shell writes its line at once; the pidfd of the parent tells if it ended early.
  std::string line;
  for (int round = 0; round < 1000 && line.empty(); ++round) {
    line = ReadWholeFile(pids);
    if (line.empty()) poll(nullptr, 0, 10);
  }
  kill(parent, SIGKILL);
  int status = 0;
  waitpid(parent, &status, 0);
  ASSERT_FALSE(line.empty());
  pid_t shell = 0;
  pid_t sleeper = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &shell, &sleeper), 2);
  const bool shell_gone = BlockUntilGone(shell);
  const bool sleeper_gone = BlockUntilGone(sleeper);
  EXPECT_TRUE(shell_gone);
  EXPECT_TRUE(sleeper_gone);
  // A leftover would hold the test's output open.
  if (!sleeper_gone) kill(sleeper, SIGKILL);
  if (!shell_gone) kill(shell, SIGKILL);
}

TEST(ProcessNameMatchesTest, AnyOfTheThreeNamesIgnoringCase) {
  // The entry's fields are the pid and then the executable, command and first argument names. One
  // equal name is enough, but it must match as a whole: "xmltv.exe2" and "xmltv.ex" both fail. An
  // empty name matches nothing, even against three empty fields.
  struct Case {
    ProcessEntry entry;
    const char* name;
    bool matches;
  } cases[] = {
      {{1, "xmltv.exe", "", ""}, "xmltv.exe", true},
      {{1, "", "XmlTv.Exe", ""}, "xmltv.exe", true},
      {{1, "", "", "XMLTV.EXE"}, "xmltv.exe", true},
      {{1, "perl", "perl", "xmltv.exe"}, "xmltv.exe", true},
      {{1, "xmltv.exe2", "xmltv", "xmltv.ex"}, "xmltv.exe", false},
      {{1, "", "", ""}, "", false},
      {{1, "\xC4rger", "", ""}, "\xE4rger", false},  // only A to Z fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessNameMatches(c.entry, c.name), c.matches)
        << c.entry.executable_name << "/" << c.entry.command_name << "/" << c.entry.first_argument
        << " vs " << c.name;
  }
}

}  // namespace
}  // namespace platform
