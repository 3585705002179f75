/*
 * Gives files the times of a test's clock by keeping, per native path, a stamp together with the
 * file version it was made for. Asking for a time stamps a file that is new or has changed since;
 * a time set by hand holds until the version changes. A missing file has no version and so gets no
 * stamp.
 */
#include "platform/fake/clocked_file_system.h"

#include <functional>

namespace platform {

std::optional<ClockedFileSystem::Version> ClockedFileSystem::VersionOf(const std::string& path) {
  // Asks files_ directly, so an injected read fault does not make a file look changed.
  const std::optional<common::SystemTime> real = files_.ModifiedTimeUtc(path);
  if (!real) return std::nullopt;
  // Test files are small; a file too big to read is told apart by its time alone.
  const std::optional<std::string> content = files_.ReadFile(path, size_t{64} << 20);
  return Version{*real, content ? std::hash<std::string>{}(*content) : 0};
}

std::optional<common::SystemTime> ClockedFileSystem::ModifiedTimeUtc(const std::string& path) {
  const std::optional<Version> version = VersionOf(path);
  if (!version) return std::nullopt;
  const std::string key = NativePath(path);
  auto stamp = stamps_.find(key);
  // Either a new modification time or a new content hash outdates the stamp, including one set by
  // SetModifiedTimeUtc.
  if (stamp == stamps_.end() || !(stamp->second.version == *version)) {
    stamp = stamps_.insert_or_assign(key, Stamp{*version, clock_.LocalNow()}).first;
  }
  return stamp->second.written;
}

bool ClockedFileSystem::SetModifiedTimeUtc(const std::string& path,
                                           const common::SystemTime& written) {
  const std::optional<Version> version = VersionOf(path);
  if (!version) return false;
  stamps_.insert_or_assign(NativePath(path), Stamp{*version, written});
  return true;
}

}  // namespace platform
