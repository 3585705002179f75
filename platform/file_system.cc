#include "platform/file_system.h"

#include <algorithm>

namespace platform {

std::string NativePath(std::string_view path) {
  std::string native(path);
#ifdef _WIN32
  std::replace(native.begin(), native.end(), '/', '\\');
#else
  std::replace(native.begin(), native.end(), '\\', '/');
#endif
  return native;
}

std::function<std::optional<std::string>(const std::string& path)> FileReaderOf(FileSystem& files,
                                                                                size_t max_bytes) {
  return [&files, max_bytes](const std::string& path) { return files.ReadFile(path, max_bytes); };
}

}  // namespace platform
