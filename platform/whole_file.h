// Whole-file reads and atomic replaces, for the profile module and the Windows file service.
// Paths are native: "/" on POSIX, "\" on Windows.
#ifndef PLATFORM_WHOLE_FILE_H_
#define PLATFORM_WHOLE_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole file, or nullopt when it cannot be read or is larger than max_bytes; *missing tells
// whether it does not exist.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes, bool* missing);

// Replaces the file through a temporary file in the same folder and a rename. A read-only file
// (or a path that is no file) is left alone; false and the file as it was when the replace
// cannot happen. A symbolic link is followed, so the link survives.
bool ReplaceFileContents(const std::string& path, std::string_view data);

}  // namespace platform

#endif  // PLATFORM_WHOLE_FILE_H_
