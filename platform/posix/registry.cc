/*
 * Offers the current user's part of a Windows-style registry from a profile file, where sections
 * stand for keys and name=value lines for values. Names are compared with outer blanks trimmed and
 * ASCII case ignored. Each call works out the file's path again, so a changed environment variable
 * counts from the next call on.
 */
#include <cstdlib>

#include "common/ascii_text.h"
#include "platform/posix/posix_services.h"
#include "platform/profile_file.h"

namespace platform {
namespace {

using common::EqualsIgnoringAsciiCase;
using common::TrimBlanks;

class IniRegistry final : public Registry {
 public:
  std::optional<std::string> ReadString(std::string_view key_path,
                                        std::string_view value_name) override {
    const std::string path = RegistryFilePath();
    for (const std::string& line : ReadProfileSection(path, key_path, 1 << 20).Lines()) {
      // Split at the first '=', so "a=b=c" is value a with data "b=c"; of duplicate names the
      // first line wins.
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      // The value as stored: a registry value keeps quotes that a profile read would drop.
      if (EqualsIgnoringAsciiCase(TrimBlanks(line.substr(0, equals)), TrimBlanks(value_name))) {
        return std::string(TrimBlanks(std::string_view(line).substr(equals + 1)));
      }
    }
    return std::nullopt;
  }

  bool OpenKey(intptr_t root, std::string_view key_path) override {
    if (root != kHkeyCurrentUser) return false;
    for (const std::string& name : ProfileSectionNames(RegistryFilePath())) {
      if (EqualsIgnoringAsciiCase(TrimBlanks(name), TrimBlanks(key_path))) return true;
    }
    return false;
  }

  int32_t DeleteKey(intptr_t root, std::string_view key_path) override {
    constexpr int32_t kAccessDenied = 5;
    constexpr int32_t kFileNotFound = 2;
    if (root != kHkeyCurrentUser) return kFileNotFound;
    // A key with subkeys is refused, not deleted with them. The trailing backslash limits this to
    // real subkeys: for "A\B", the section "A\B\C" blocks the deletion and "A\BC" does not.
    const std::string prefix = std::string(TrimBlanks(key_path)) + "\\";
    for (const std::string& name : ProfileSectionNames(RegistryFilePath())) {
      const std::string_view trimmed = TrimBlanks(name);
      if (trimmed.size() > prefix.size() &&
          EqualsIgnoringAsciiCase(trimmed.substr(0, prefix.size()), prefix)) {
        return kAccessDenied;
      }
    }
    return DeleteProfileSection(RegistryFilePath(), key_path) ? 0 : kFileNotFound;
  }
};

}  // namespace

std::string RegistryFilePath() {
  if (const char* explicit_path = std::getenv("HOST_REGISTRY"); explicit_path && *explicit_path) {
    return explicit_path;
  }
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    // With neither variable set, the path is relative to the working directory.
    config = ".config";
  }
  return config + "/meterhost/registry.ini";
}

Registry& PosixRegistry() {
  static IniRegistry registry;
  return registry;
}

}  // namespace platform
