/*
 * Implements the file service over POSIX calls, with paths first passing through NativePath, which
 * turns backslashes into slashes. A write fills a fresh temporary and renames it over the target
 * as its last step, so a reader opening the target finds the old content or the new, not a part of
 * it. The helpers before the class find the file behind a link and clear temporaries that earlier
 * writes left. The one static service object has no fields of its own.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/posix/posix_services.h"
#include "platform/temporary_names.h"

namespace platform {
namespace {

// Links followed at most when looking for the file a path names (the kernel's own limit).
constexpr int kMaxLinks = 40;

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::string Reason(int code) { return std::strerror(code); }

std::string FolderOf(const std::string& path) {
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write of path replaces: a symbolic link is followed (also a dangling one, whose
// target is then created), so the link survives the replace.
std::string WriteTarget(const std::string& path) {
  std::string target = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    char link[PATH_MAX];
    const ssize_t size = readlink(target.c_str(), link, sizeof link - 1);
    // readlink fails on a name that is no link and on a missing one; either way the chain ends
    // here and target is the file to write.
    if (size < 0) break;
    const std::string next(link, static_cast<size_t>(size));
    // A relative link counts from the folder the link lies in: /a/b pointing to c/d becomes
    // /a/c/d.
    target = next.starts_with('/') ? next : FolderOf(target) + "/" + next;
  }
  return target;
}

// Removes temporaries of the file written earlier by writes that never finished (the writer was
// killed), when they are older than the fresh temporary now_fd: only names of our own making,
// only for this file, so a write still under way in another process is left alone.
void RemoveStaleTemporaries(const std::string& target, int now_fd) {
  struct stat now {};
  // The age is measured against the time stamp of the fresh temporary, not the host's clock, so a
  // file server whose clock differs does not make new files look old.
  if (fstat(now_fd, &now) != 0) return;
  const std::string folder = FolderOf(target);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole target is the base
  // name.
  const std::string base = target.substr(target.rfind('/') + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryNameOf(entry->d_name, base)) continue;
    const std::string stale = folder + "/" + entry->d_name;
    struct stat info {};
    // lstat does not follow links, so a link that bears such a name fails the regular-file test
    // and stays.
    if (lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        now.st_mtim.tv_sec - info.st_mtim.tv_sec > kStaleTemporarySeconds) {
      unlink(stale.c_str());
    }
  }
  closedir(dir);
}

bool WriteAll(int fd, std::string_view data) {
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t put = write(fd, data.data() + written, data.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    written += static_cast<size_t>(put);
  }
  return true;
}

class PosixFileSystemImpl final : public FileSystem {
 public:
  using FileSystem::WriteFileAtomic;

  bool IsRegularFile(const std::string& path) override {
    struct stat info {};
    return stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  bool Exists(const std::string& path) override {
    struct stat info {};
    return stat(NativePath(path).c_str(), &info) == 0;
  }

  std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) override {
    struct stat info {};
    if (stat(NativePath(path).c_str(), &info) != 0) return std::nullopt;
    tm utc{};
    gmtime_r(&info.st_mtim.tv_sec, &utc);
    common::SystemTime fields = SystemTimeOf(utc);
    // Whole milliseconds, cut and not rounded: 987654321 ns gives 987, so the field never reaches
    // 1000.
    fields.wMilliseconds = static_cast<uint16_t>(info.st_mtim.tv_nsec / 1000000);
    return fields;
  }

  bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                        const std::function<bool(std::string_view)>& piece) override {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Only a file is read: a folder opens too, and reads fail or mean nothing.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= max_bytes;
    // At least one byte: a read into an empty buffer returns 0, which the loop would take for the
    // end of the file.
    std::string buffer(std::max<size_t>(piece_bytes, 1), '\0');
    size_t total = 0;
    while (ok) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      total += static_cast<size_t>(got);
      // The limit is checked again here because the file may grow after fstat. The piece that
      // passes the limit is not handed on, and a false from the callback also ends the read with
      // false. Pieces delivered before a failure can't be taken back, so the caller must discard
      // them.
      ok = total <= max_bytes && piece(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    close(fd);
    return ok;
  }

  bool WriteFileAtomic(const std::string& path, std::string_view data,
                       std::string* error) override {
    const std::string target = WriteTarget(NativePath(path));
    mode_t mode = 0644;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) {
        SetError(error, target + " is no file");
        return false;
      }
      // A read-only file stays as it is, whoever runs the program.
      if ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
        SetError(error, target + " is read-only");
        return false;
      }
      mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
      SetError(error, target + ": " + Reason(errno));
      return false;
    }
    const std::string temp =
        TemporaryNameOf(target, static_cast<uint64_t>(getpid()), std::random_device{}());
    // O_EXCL makes the open fail when the name is taken, so the temporary of another writer is
    // never reused. Mode 0600 keeps the content private until fchmod sets the final mode.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Kept at once, since the calls that build the message may change errno.
      const int code = errno;
      SetError(error, code == ENOENT ? "the folder " + FolderOf(target) + " does not exist"
                                     : "cannot write in " + FolderOf(target) + ": " + Reason(code));
      return false;
    }
    // Needs the open descriptor for its time stamp. The fresh temporary is of age 0 there and so
    // is not removed.
    RemoveStaleTemporaries(target, fd);
    bool complete = WriteAll(fd, data);
    int code = complete ? 0 : errno;
    // fchmod sets the exact bits, which the umask could trim if they were given to open. fsync
    // comes before the rename, so that after a crash the target's name does not stand for data
    // that never reached the disk.
    if (complete && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
      complete = false;
      code = errno;
    }
    // close can report a write error that was held back. It runs in every case, but its error
    // counts only when nothing failed before, so code keeps the first cause.
    if (close(fd) != 0 && complete) {
      complete = false;
      code = errno;
    }
    if (complete && rename(temp.c_str(), target.c_str()) != 0) {
      complete = false;
      code = errno;
    }
    if (!complete) {
      unlink(temp.c_str());
      SetError(error, "cannot write " + target + ": " + Reason(code));
    }
    return complete;
  }

  bool RemoveFile(const std::string& path) override {
    // A file that is already gone counts as removed.
    return unlink(NativePath(path).c_str()) == 0 || errno == ENOENT;
  }

  bool CreateDirectories(const std::string& path) override {
    const std::string native = NativePath(path);
    // Makes each prefix that ends before a slash or at the end of the path: "/a/b" makes "/a" at
    // pos 2 and "/a/b" at pos 4. Starting at 1 skips the leading slash.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
      if (pos == native.size() || native[pos] == '/') {
        const std::string prefix = native.substr(0, pos);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
      }
    }
    struct stat info {};
    // EEXIST above also covers a plain file of that name, so only this check tells that the path
    // is a folder. An empty path skips the loop and fails here.
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

}  // namespace

std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::string Utf8FileName(std::string_view path) { return NativePath(path); }

FileSystem& PosixFileSystem() {
  static PosixFileSystemImpl files;
  return files;
}

FileSystem& NativeFiles() { return PosixFileSystem(); }

}  // namespace platform
