// Files as the plug-ins see them. Every path handed in may use "\" as well as "/".
#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace platform {

// "\" becomes "/" (on Windows "/" becomes "\"); nothing else changes.
std::string NativePath(std::string_view path);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool IsRegularFile(const std::string& path) = 0;
  // The modification time in universal time, or nullopt when the file is missing.
  virtual std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) = 0;
  // The whole file, or nullopt when missing, unreadable or larger than max_bytes.
  virtual std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) = 0;
  // The file in pieces of at most piece_bytes, in order, for files too big to hold whole. False
  // when it is missing, unreadable or larger than max_bytes (found before the first piece, or on
  // the way for a file that grows), or when piece returned false; pieces handed out stay handed.
  virtual bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                                const std::function<bool(std::string_view)>& piece) = 0;
  // Replaces the file atomically (temporary file in the same folder, then rename). False and the
  // file as it was when that cannot happen.
  virtual bool WriteFileAtomic(const std::string& path, std::string_view data) = 0;
  // Removes the file; true when it is gone afterwards (also when it was missing).
  virtual bool RemoveFile(const std::string& path) = 0;
  // Creates the folder and its parents; true when it exists afterwards.
  virtual bool CreateDirectories(const std::string& path) = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_H_
