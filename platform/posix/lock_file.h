// The lock that a grabber holds in its folder: an open-file-description write lock over the
// whole lock file. The lock goes with the open description, so a child that inherits the
// descriptor keeps it until it and every descendant holding a copy have closed it, and it
// conflicts with every other description of the file, in this process too.
#ifndef PLATFORM_POSIX_LOCK_FILE_H_
#define PLATFORM_POSIX_LOCK_FILE_H_

#include <optional>
#include <string>

#include "platform/process_table.h"

namespace platform {

// Opens (creating when missing) and locks the file, never through a symbolic link and only when
// it is a regular file; the descriptor, close-on-exec and above the
// standard three, or nullopt when the file cannot be opened or another description holds the
// lock. Closing the descriptor releases the lock unless a child has inherited a copy.
std::optional<int> TakeFileLock(const std::string& path);

// True while some open description holds the lock; never takes it.
bool FileLockHeld(const std::string& path);

// Why TakeFileLock fails on the file now: kNone when it would succeed. Creates a missing file.
LockFault FileLockFault(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_POSIX_LOCK_FILE_H_
