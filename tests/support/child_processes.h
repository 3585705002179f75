// Checks on the children of the test process itself.
#ifndef TESTS_SUPPORT_CHILD_PROCESSES_H_
#define TESTS_SUPPORT_CHILD_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_table.h"

namespace testing_support {

// The real process table, listing only this process's own children: tests that watch for a
// process name are not disturbed by other tests running beside them.
class OwnChildrenProcessTable final : public platform::ProcessTable {
 public:
  std::vector<platform::ProcessEntry> List() override;
  std::optional<int64_t> Spawn(const platform::SpawnRequest& request) override;
  bool HasExited(int64_t pid) override;
  int Wait(int64_t pid) override;
  std::optional<std::string> Environment(const std::string& name) override;
  bool IsLocked(const std::string& path) override;
  platform::LockFault CheckLock(const std::string& path) override;
};

// Children of this process that have ended but were never reaped (state Z in /proc).
std::vector<int64_t> ZombieChildren();

// Blocks until the child has ended, leaving it to be reaped by its owner. False when the pid is
// no child of this process.
bool BlockUntilEnded(int64_t pid);

// The files mapped into the process's memory (its program and every library it loaded), each
// once; empty when the process does not exist.
std::vector<std::string> MappedFiles(int64_t pid);

// The current working directory of this process, or "".
std::string CurrentDirectory();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CHILD_PROCESSES_H_
