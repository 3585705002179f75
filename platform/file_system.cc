#include "platform/file_system.h"

namespace platform {

std::function<std::optional<std::string>(const std::string& path)> FileReaderOf(FileSystem& files,
                                                                                size_t max_bytes) {
  return [&files, max_bytes](const std::string& path) { return files.ReadFile(path, max_bytes); };
}

}  // namespace platform
