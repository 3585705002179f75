// The names of the temporary files an atomic write makes beside the file it replaces, and which
// of them a later write may take for the remains of a killed one.
#ifndef PLATFORM_TEMPORARY_NAMES_H_
#define PLATFORM_TEMPORARY_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A temporary older than this (by the file clock, against a fresh temporary) belongs to a write
// that never finished: no write of a settings file, feed or guide mark takes that long.
inline constexpr int64_t kStaleTemporarySeconds = 60 * 60;

// "<path>.tmp<process>_<number>".
std::string TemporaryNameOf(std::string_view path, uint64_t process, uint64_t number);

// Whether name (a file name without folder) is a temporary of the file named base.
bool IsTemporaryNameOf(std::string_view name, std::string_view base);

}  // namespace platform

#endif  // PLATFORM_TEMPORARY_NAMES_H_
