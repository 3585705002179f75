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

// The native path as a library that takes UTF-8 file names wants it (SQLite): on Windows the
// path, in the system's code page as every path here, is converted; elsewhere it stays bytes.
std::string Utf8FileName(std::string_view path);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool IsRegularFile(const std::string& path) = 0;
  // Whether anything is there (a file, a folder, a link that leads somewhere).
  virtual bool Exists(const std::string& path) = 0;
  // The modification time in universal time, or nullopt when the file is missing.
  virtual std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) = 0;
  // The whole file, or nullopt when missing, unreadable or larger than max_bytes. By default
  // gathered from ReadFileInPieces.
  virtual std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes);
  // The file in pieces of at most piece_bytes, in order, for files too big to hold whole. False
  // when it is missing, unreadable or larger than max_bytes (found before the first piece, or on
  // the way for a file that grows), or when piece returned false; pieces handed out stay handed.
  virtual bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                                const std::function<bool(std::string_view)>& piece) = 0;
  // Replaces the file atomically (temporary file in the same folder, then rename), creating it
  // when missing. A symbolic link is written through to its target and stays a link; the file
  // keeps its permissions; a read-only file, or a path that is no file, is refused. Temporaries
  // of the same file left by writes that never finished (a killed writer) are removed when old.
  // False, the file as it was and *error (when given) saying why, when the write cannot happen.
  virtual bool WriteFileAtomic(const std::string& path, std::string_view data,
                               std::string* error) = 0;
  bool WriteFileAtomic(const std::string& path, std::string_view data) {
    return WriteFileAtomic(path, data, nullptr);
  }
  // Removes the file; true when it is gone afterwards (also when it was missing).
  virtual bool RemoveFile(const std::string& path) = 0;
  // Creates the folder and its parents; true when it exists afterwards.
  virtual bool CreateDirectories(const std::string& path) = 0;
};

// The most a document (a feed, its cache file) is read of: feeds stay far below it.
inline constexpr size_t kMaxDocumentBytes = size_t{1} << 30;

// Whole-file reads through files, in the shape XmlDocument::Load takes them.
std::function<std::optional<std::string>(const std::string& path)> FileReaderOf(
    FileSystem& files, size_t max_bytes = kMaxDocumentBytes);

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_H_
