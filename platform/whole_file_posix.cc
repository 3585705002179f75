/*
 * Reads a file in 64 KiB pieces up to a byte limit, and replaces one by filling a new file beside
 * it and renaming that over the target. Someone opening the path meanwhile gets the old contents
 * or the complete new ones, not a half-written file. The two calls share no state and take no
 * lock, so a caller that reads, edits and writes back can overwrite a change made in between.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/whole_file.h"

namespace platform {
namespace {

// The file itself when the path is a symbolic link, so the link survives the replace.
std::string WriteTarget(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
      realpath(path.c_str(), resolved) != nullptr) {
    return resolved;
  }
  return path;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes, bool* missing) {
  *missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A permission error leaves *missing false, so the profile code refuses the write instead of
  // starting over from an empty file.
  if (fd < 0) {
    *missing = errno == ENOENT;
    return std::nullopt;
  }
  std::string data;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // Tested before the append, so data never grows past max_bytes; a file of exactly that size
    // still passes.
    if (data.size() + static_cast<size_t>(got) > max_bytes) {
      ok = false;
      break;
    }
    data.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!ok) return std::nullopt;
  return data;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
  const std::string target = WriteTarget(path);
  mode_t mode = 0644;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    // A read-only file stays as it is, whoever runs the plug-in.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return false;
    mode = info.st_mode & 07777;
  }
  const std::string temp =
      target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(std::random_device{}());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t put = write(fd, data.data() + written, data.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  // fchmod sets the mode exactly, where a creation mode would be cut by the umask. fsync precedes
  // the rename, so the name does not move to data still unwritten.
  const bool complete = written == data.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0 || !complete || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
#endif  // _WIN32
