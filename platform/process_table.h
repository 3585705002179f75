// Processes: the table of running processes and the children the plug-ins start.
//
// A child is started from an argument vector, never through a shell of its own. Every child that
// Spawn hands out must be reaped by HasExited (once it reports true) or Wait, so that none is left
// behind as a zombie in the host.
#ifndef PLATFORM_PROCESS_TABLE_H_
#define PLATFORM_PROCESS_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  int64_t pid = 0;
  std::string executable_name;  // base name of the executable; "" when it cannot be read
  std::string command_name;     // the kernel's command name (at most 15 characters)
  std::string first_argument;   // base name of argv[0]
  int64_t parent_pid = 0;
};

struct SpawnRequest {
  // argv[0] is the program; no shell is involved. On Windows each argument is quoted as the C
  // runtime splits command lines, except the one after "/C" (argv {interpreter, "/C", line}):
  // the command interpreter parses that line itself, so it is passed as written.
  std::vector<std::string> argv;
  std::string working_directory;  // the child's alone; empty: the host's own
  std::string stderr_path;        // created or truncated; empty: inherited
  std::string stdout_path = {};   // likewise
  // Standard input is always /dev/null; the host's environment is passed on.
  // Empty, or a regular file (created when missing, never through a symbolic link) that the child
  // holds locked for as long as it or a descendant that kept the inherited descriptor lives. The
  // start fails when any process, this one included, holds that lock already: checking and taking
  // it is one step.
  std::string lock_path = {};
  // The child, and whatever it starts in turn, ends with the thread that started it, however that
  // ends (SIGKILL included): for a child the caller waits for. On Windows it has no effect.
  bool end_with_parent = false;
};

// Why the lock of a lock_path cannot be taken.
enum class LockFault {
  kNone,
  kHeld,         // another process holds it
  kFolder,       // a folder has that name
  kNotAFile,     // a symbolic link, a FIFO, a device: only a regular file is taken
  kNotWritable,  // no right to create or open it for writing
  kCannotOpen,   // anything else (a missing folder, no descriptors left)
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every live process visible to the user (ended, unreaped ones left out); empty when the table
  // cannot be read.
  virtual std::vector<ProcessEntry> List() = 0;
  // Starts a child; nullopt when it cannot start (then nothing is left to reap).
  virtual std::optional<int64_t> Spawn(const SpawnRequest& request) = 0;
  // True once the child has ended (it is reaped then), and for a pid that is no child of ours.
  // Never blocks.
  virtual bool HasExited(int64_t pid) = 0;
  // Waits without a time limit for the child to end and reaps it; its exit code, or -1 for a pid
  // that is no child of ours or a child ended by a signal.
  virtual int Wait(int64_t pid) = 0;
  // A variable of the environment the children get, or nullopt when it is not set.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // True while some process, of this host or another, holds the lock of a lock_path. A missing
  // file or one that cannot be checked is not locked.
  virtual bool IsLocked(const std::string& path) = 0;
  // Why a Spawn with that lock_path would not get the lock now; kNone where no lock is taken.
  virtual LockFault CheckLock(const std::string&) { return LockFault::kNone; }
};

// This process's id: what tells a forked child from the process that opened what it inherited.
int64_t CurrentProcessId();

// True when name equals one of the entry's three names, ignoring the case of A to Z.
bool ProcessNameMatches(const ProcessEntry& entry, const std::string& name);

}  // namespace platform

#endif  // PLATFORM_PROCESS_TABLE_H_
