// Checks on the children of the test process itself.
#ifndef TESTS_SUPPORT_CHILD_PROCESSES_H_
#define TESTS_SUPPORT_CHILD_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Children of this process that have ended but were never reaped (state Z in /proc).
std::vector<int64_t> ZombieChildren();

// Blocks until the child has ended, leaving it to be reaped by its owner. False when the pid is
// no child of this process.
bool BlockUntilEnded(int64_t pid);

// The current working directory of this process, or "".
std::string CurrentDirectory();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CHILD_PROCESSES_H_
