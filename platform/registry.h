// The current user's registry hive, kept as an INI file: one section per key path as written
// (e.g. [Software\Serious Samurize\General]), lines value-name=string. Names compare without
// regard to ASCII case.
#ifndef PLATFORM_REGISTRY_H_
#define PLATFORM_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr intptr_t kHkeyCurrentUser = static_cast<intptr_t>(0x80000001);

class Registry {
 public:
  virtual ~Registry() = default;
  // The string value, or nullopt when the key or the value is missing.
  virtual std::optional<std::string> ReadString(std::string_view key_path,
                                                std::string_view value_name) = 0;
  // True when the key can be opened: the root is HKEY_CURRENT_USER and the section exists.
  virtual bool OpenKey(intptr_t root, std::string_view key_path) = 0;
  // Deletes a key without subkeys; 0 on success, a non-zero status otherwise.
  virtual int32_t DeleteKey(intptr_t root, std::string_view key_path) = 0;
};

// The file the hive is kept in where the system has no registry of its own (POSIX):
// HOST_REGISTRY, else $XDG_CONFIG_HOME/meterhost/registry.ini (~/.config by default).
std::string RegistryFilePath();

}  // namespace platform

#endif  // PLATFORM_REGISTRY_H_
