/*
 * Rewrites the separators in a copy of the path; the caller's text is left alone.
 */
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

}  // namespace platform
