#include "platform/fake/clocked_file_system.h"

namespace platform {

std::optional<common::SystemTime> ClockedFileSystem::ModifiedTimeUtc(const std::string& path) {
  const std::optional<common::SystemTime> real = files_.ModifiedTimeUtc(path);
  if (!real) return std::nullopt;
  const std::string key = NativePath(path);
  auto stamp = stamps_.find(key);
  if (stamp == stamps_.end() || !(stamp->second.real == *real)) {
    common::SystemTime now = clock_.LocalNow();
    stamp = stamps_.insert_or_assign(key, Stamp{*real, now}).first;
  }
  return stamp->second.written;
}

bool ClockedFileSystem::SetModifiedTimeUtc(const std::string& path,
                                           const common::SystemTime& written) {
  const std::optional<common::SystemTime> real = files_.ModifiedTimeUtc(path);
  if (!real) return false;
  stamps_.insert_or_assign(NativePath(path), Stamp{*real, written});
  return true;
}

}  // namespace platform
