/*
 * Reads string values under the current user's registry hive, and tests for or deletes keys under
 * a root the caller chooses. Each call opens and closes its own key handle, so nothing is kept
 * between calls.
 */
#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

class Win32RegistryImpl final : public Registry {
 public:
  std::optional<std::string> ReadString(std::string_view key_path,
                                        std::string_view value_name) override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, std::string(key_path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    const std::string name(value_name);
    std::optional<std::string> value;
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches just type and size, so the buffer can be fitted before the second
    // reads the data. Other types and values of 1 MiB or more give nullopt. REG_EXPAND_SZ text is
    // returned with its %NAME% parts unexpanded.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size < (1u << 20)) {
      std::string data(size, '\0');
      if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                           &size) == ERROR_SUCCESS) {
        data.resize(size);
        // The stored value may or may not include its terminating zero.
        while (!data.empty() && data.back() == '\0') data.pop_back();
        value = std::move(data);
      }
    }
    RegCloseKey(key);
    return value;
  }

  // Reports whether the key can be opened for reading; a key that exists but denies access gives
  // false. The root is an HKEY carried as an integer.
  bool OpenKey(intptr_t root, std::string_view key_path) override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(reinterpret_cast<HKEY>(root), std::string(key_path).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }

  int32_t DeleteKey(intptr_t root, std::string_view key_path) override {
    // RegDeleteKeyA refuses a key that has subkeys (access denied), as the plug-in wants.
    return static_cast<int32_t>(
        RegDeleteKeyA(reinterpret_cast<HKEY>(root), std::string(key_path).c_str()));
  }
};

}  // namespace

Registry& Win32Registry() {
  static Win32RegistryImpl registry;
  return registry;
}

}  // namespace platform
