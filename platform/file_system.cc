#include "platform/file_system.h"

namespace platform {

std::optional<std::string> FileSystem::ReadFile(const std::string& path, size_t max_bytes) {
  std::string data;
  const bool ok =
      ReadFileInPieces(path, max_bytes, size_t{1} << 16, [&data](std::string_view piece) {
        data.append(piece);
        return true;
      });
  if (!ok) return std::nullopt;
  return data;
}

std::function<std::optional<std::string>(const std::string& path)> FileReaderOf(FileSystem& files,
                                                                                size_t max_bytes) {
  return [&files, max_bytes](const std::string& path) { return files.ReadFile(path, max_bytes); };
}

}  // namespace platform
