// The real file system with file times taken from a test's own clock, so a test never mixes its
// fake clock with the time the kernel stamps on a file.
#ifndef PLATFORM_FAKE_CLOCKED_FILE_SYSTEM_H_
#define PLATFORM_FAKE_CLOCKED_FILE_SYSTEM_H_

#include <map>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace platform {

// Faults a test can make the file layer show: every write fails as on a full disk (the file
// stays as it was, as the real layer promises), or reads fail too, as on a failing disk.
enum class FileFault { kNone, kNoSpace, kIoError };

class ClockedFileSystem final : public FileSystem {
 public:
  ClockedFileSystem(FileSystem& files, common::Clock& clock) : files_(files), clock_(clock) {}

  using FileSystem::WriteFileAtomic;

  bool IsRegularFile(const std::string& path) override { return files_.IsRegularFile(path); }
  bool Exists(const std::string& path) override { return files_.Exists(path); }
  // A file counts as written at the clock's time when its content was first seen here (a new
  // write is noticed by the real modification time or the content changing: two writes within
  // one tick of the kernel's file clock get the same time), unless SetModifiedTimeUtc says
  // otherwise for the file as it is now. The clock's fields are taken as universal time.
  std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) override {
    if (fault_ == FileFault::kIoError) return std::nullopt;
    return files_.ReadFile(path, max_bytes);
  }
  bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                        const std::function<bool(std::string_view)>& piece) override {
    return files_.ReadFileInPieces(path, max_bytes, piece_bytes, piece);
  }
  bool WriteFileAtomic(const std::string& path, std::string_view data,
                       std::string* error) override {
    if (fault_ != FileFault::kNone) {
      ++failed_writes_;
      if (error != nullptr) *error = "no space left on the device";
      return false;
    }
    return files_.WriteFileAtomic(path, data, error);
  }
  bool RemoveFile(const std::string& path) override { return files_.RemoveFile(path); }
  bool CreateDirectories(const std::string& path) override {
    return files_.CreateDirectories(path);
  }

  void InjectFault(FileFault fault) { fault_ = fault; }
  // Writes refused by an injected fault so far.
  int failed_writes() const { return failed_writes_; }

  // The file as it is now counts as written at that universal time; false when it is missing.
  bool SetModifiedTimeUtc(const std::string& path, const common::SystemTime& written);

 private:
  // What tells one write of a file from the next.
  struct Version {
    common::SystemTime real;  // the real modification time
    size_t content_hash;
    friend bool operator==(const Version&, const Version&) = default;
  };
  struct Stamp {
    Version version;  // the file the stamp belongs to
    common::SystemTime written;
  };
  std::optional<Version> VersionOf(const std::string& path);
  FileSystem& files_;
  common::Clock& clock_;
  std::map<std::string, Stamp> stamps_;  // by native path
  FileFault fault_ = FileFault::kNone;
  int failed_writes_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_FAKE_CLOCKED_FILE_SYSTEM_H_
