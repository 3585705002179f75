// A child that ends with the thread that started it: SpawnRequest::end_with_parent.
#ifndef PLATFORM_POSIX_BOUND_CHILD_H_
#define PLATFORM_POSIX_BOUND_CHILD_H_

#include <sys/types.h>

#include <optional>

#include "platform/process_table.h"

namespace platform {

// Starts the request's program under a small watcher, a fork of this process that the kernel
// signals when the starting thread ends. The program leads a process group of its own; the watcher
// ends that group (SIGTERM, SIGKILL after a grace period) when it is signalled, and otherwise
// ends with the program's exit code, or by SIGKILL when the program was ended by a signal. The
// program's descriptors are those posix_spawn gives a child of SpawnChild: standard input
// /dev/null, the request's output files, lock_fd (when >= 0) as descriptor 3, nothing else.
// The watcher's pid, or nullopt when the program could not start (the watcher is reaped then).
std::optional<pid_t> SpawnBoundChild(const SpawnRequest& request, int lock_fd);

}  // namespace platform

#endif  // PLATFORM_POSIX_BOUND_CHILD_H_
