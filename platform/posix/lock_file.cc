#include "platform/posix/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// The lock file lies in a folder others may write: a link there must not make us open (or create)
// a file elsewhere, and a FIFO or device must not block or be locked. Never blocks.
struct Opened {
  int fd = -1;
  LockFault fault = LockFault::kNone;
};

LockFault FaultOfErrno(int error) {
  switch (error) {
    case EISDIR:
      return LockFault::kFolder;
    case ELOOP:
    case ENXIO:
      return LockFault::kNotAFile;
    case EACCES:
    case EPERM:
    case EROFS:
      return LockFault::kNotWritable;
    default:
      return LockFault::kCannotOpen;
  }
}

Opened OpenLockFile(const std::string& path, int flags) {
  int fd = -1;
  for (;;) {
    fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {-1, LockFault::kFolder};
    return {-1, FaultOfErrno(error)};
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    close(fd);
    return {-1, folder ? LockFault::kFolder : LockFault::kNotAFile};
  }
  return {fd, LockFault::kNone};
}

bool HeldByOther(int fd) {
  struct flock lock = WholeFileWriteLock();
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

std::optional<int> TakeFileLock(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const Opened opened = OpenLockFile(path, O_RDWR | O_CREAT);
  if (opened.fd < 0) return std::nullopt;
  // Kept clear of the standard descriptors, so that a child can get it as a fixed number.
  const int fd = fcntl(opened.fd, F_DUPFD_CLOEXEC, 10);
  close(opened.fd);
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
  const Opened opened = OpenLockFile(path, O_RDONLY);
  if (opened.fd < 0) return false;
  const bool held = HeldByOther(opened.fd);
  close(opened.fd);
  return held;
}

LockFault FileLockFault(const std::string& path) {
  if (path.empty()) return LockFault::kCannotOpen;
  const Opened opened = OpenLockFile(path, O_RDWR | O_CREAT);
  if (opened.fd < 0) return opened.fault;
  const bool held = HeldByOther(opened.fd);
  close(opened.fd);
  return held ? LockFault::kHeld : LockFault::kNone;
}

}  // namespace platform
