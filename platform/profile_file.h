// Profile (INI) files with the platform's semantics, for host settings, site lists and the
// registry stand-in.
//
// A line "[name]" opens a section; "key=value" lines belong to the section above them. Section
// and key names compare without regard to ASCII case and to surrounding blanks; values read lose
// surrounding blanks, and a value read by ReadProfileString one pair of surrounding quotes (single
// or double). Other sections, keys and comment lines stay as they were on every write.
// Lines may end in LF, CR LF or a lone CR; anything added starts on a new line, also after a last
// line without a line end. A write replaces the file atomically (temporary file in the
// same folder, then rename); a write that cannot happen leaves the file as it was and reports
// false.
#ifndef PLATFORM_PROFILE_FILE_H_
#define PLATFORM_PROFILE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// GetPrivateProfileString: the value of key in section, else default_value; at most
// buffer_size - 1 characters are delivered (buffer_size 0 delivers nothing).
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_size);

// ReadProfileString of each key, with its default, on one read of the file: the values in the
// keys' order.
struct ProfileKey {
  std::string_view key;
  std::string_view default_value;
};
std::vector<std::string> ReadProfileStrings(const std::string& path, std::string_view section,
                                            const std::vector<ProfileKey>& keys,
                                            size_t buffer_size);

// GetPrivateProfileSection: the section's lines as "key=value" entries (names and values
// trimmed; a line without "=" as it stands; blank and ";" comment lines left out), each ended by
// a zero byte, bounded like the platform's buffer of buffer_size characters. When the entries
// and a final zero do not fit, the buffer holds the first buffer_size - 2 characters followed by
// two zeros and delivered is buffer_size - 2 (0 for a buffer below 2).
struct ProfileSection {
  std::string data;      // entries separated (and ended) by '\0'
  size_t delivered = 0;  // characters delivered, as the platform's return value counts them
  // The entries whose zero byte lies within the delivered characters, without their zeros; an
  // entry cut by the buffer is not among them.
  std::vector<std::string> Lines() const;
};
ProfileSection ReadProfileSection(const std::string& path, std::string_view section,
                                  size_t buffer_size);

// WritePrivateProfileString: creates the file and the section when missing. An existing key
// keeps its place and its name; a new one follows the section's last line. Line breaks in a name
// or value are written as spaces, so a value never adds lines to the file, and a key whose line
// would read as a section line ("[x]=1") is not written (false), so no name adds a section.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// WritePrivateProfileSection: replaces the section's lines with the given "key=value" lines;
// no lines leaves the section empty. Lines that would read as section lines write nothing
// (false).
bool WriteProfileSection(const std::string& path, std::string_view section,
                         const std::vector<std::string>& lines);

// Removes the section with its lines; true when it existed and the file was written.
bool DeleteProfileSection(const std::string& path, std::string_view section);

// The names of every section, in file order.
std::vector<std::string> ProfileSectionNames(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_PROFILE_FILE_H_
