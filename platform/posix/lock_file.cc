#include "platform/posix/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

struct flock WholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  lock.l_pid = 0;  // required for open-description locks
  return lock;
}

int OpenFile(const std::string& path, int flags) {
  for (;;) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

std::optional<int> TakeFileLock(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const int opened = OpenFile(path, O_RDWR | O_CREAT);
  if (opened < 0) return std::nullopt;
  // Kept clear of the standard descriptors, so that a child can get it as a fixed number.
  const int fd = fcntl(opened, F_DUPFD_CLOEXEC, 10);
  close(opened);
  if (fd < 0) return std::nullopt;
  struct flock lock = WholeFileWriteLock();
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

bool FileLockHeld(const std::string& path) {
  if (path.empty()) return false;
  const int fd = OpenFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct flock lock = WholeFileWriteLock();
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace platform
