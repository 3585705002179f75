// Processes: the table of running processes and the children the plug-ins start.
#ifndef PLATFORM_PROCESS_TABLE_H_
#define PLATFORM_PROCESS_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  int64_t pid = 0;
  std::string executable_name;  // base name of the executable
  std::string command_name;     // the kernel's command name
  std::string first_argument;   // base name of argv[0]
};

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program; no shell is involved
  std::string working_directory;  // empty: the host's own
  std::string stderr_path;        // empty: inherited; standard input is always /dev/null
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every process visible to the user; empty when the table cannot be read.
  virtual std::vector<ProcessEntry> List() = 0;
  // Starts a child; nullopt when it cannot start.
  virtual std::optional<int64_t> Spawn(const SpawnRequest& request) = 0;
  // True once the child has ended; reaps it.
  virtual bool HasExited(int64_t pid) = 0;
  // Waits for the child to end and reaps it; its exit code, or -1.
  virtual int Wait(int64_t pid) = 0;
};

}  // namespace platform

#endif  // PLATFORM_PROCESS_TABLE_H_
