/*
 * Serves file requests with POSIX calls on the path that NativePath returns. Failures come back as
 * false or nullopt, without a reason. ReadFile hands data out only once it is complete and within
 * the limit, while ReadFileInPieces passes it on as it reads.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <random>

#include "platform/posix/posix_services.h"

namespace platform {
namespace {

class PosixFileSystemImpl final : public FileSystem {
 public:
  bool IsRegularFile(const std::string& path) override {
    struct stat info {};
    return stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) override {
    struct stat info {};
    if (stat(NativePath(path).c_str(), &info) != 0) return std::nullopt;
    tm utc{};
    gmtime_r(&info.st_mtim.tv_sec, &utc);
    common::SystemTime fields = SystemTimeOf(utc);
    fields.wMilliseconds = static_cast<uint16_t>(info.st_mtim.tv_nsec / 1000000);
    return fields;
  }

  std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) override {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      // Reaching max_bytes exactly is allowed; one byte more gives nullopt, not a cut text.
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

  bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                        const std::function<bool(std::string_view)>& piece) override {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Turns down a file already too long before a piece is delivered; the running total below
    // catches one that grows meanwhile.
    bool ok = fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) <= max_bytes;
    // A read into an empty buffer returns 0 and would pass for the end of the file.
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
      // A false from the callback stops the reading and becomes the result; pieces already
      // delivered are not taken back.
      ok = total <= max_bytes && piece(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    close(fd);
    return ok;
  }

  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    const std::string target = NativePath(path);
    // Beside the target, so that rename stays within one directory and swaps the files in one
    // step.
    std::string temp =
        target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(std::random_device{}());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < data.size()) {
      const ssize_t put = write(fd, data.data() + written, data.size() - written);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      written += static_cast<size_t>(put);
    }
    // Flushed before the rename, so that the target name does not come to point at data not yet
    // written out.
    const bool complete = written == data.size() && fsync(fd) == 0;
    if (close(fd) != 0 || !complete || rename(temp.c_str(), target.c_str()) != 0) {
      unlink(temp.c_str());
      return false;
    }
    return true;
  }

  bool RemoveFile(const std::string& path) override {
    // A file that is already gone counts as removed.
    return unlink(NativePath(path).c_str()) == 0 || errno == ENOENT;
  }

  bool CreateDirectories(const std::string& path) override {
    const std::string native = NativePath(path);
    // Makes each prefix in turn: /a/b gives /a, then /a/b. Starting at 1 avoids an empty prefix
    // for the leading slash.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
      if (pos == native.size() || native[pos] == '/') {
        const std::string prefix = native.substr(0, pos);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
      }
    }
    // EEXIST also comes from a plain file of that name, so the end result is checked.
    struct stat info {};
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

}  // namespace

FileSystem& PosixFileSystem() {
  static PosixFileSystemImpl files;
  return files;
}

}  // namespace platform
