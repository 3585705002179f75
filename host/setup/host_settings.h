// The host settings file of a host folder: one section per meter, holding the host's own keys
// (Plugin, Function, Interval, Label) beside the keys the plug-in writes there itself.
#ifndef HOST_SETUP_HOST_SETTINGS_H_
#define HOST_SETUP_HOST_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

inline constexpr char kSettingsFileName[] = "meterhost.ini";
// Sections the plug-ins keep for themselves; never meters.
inline constexpr const char* kReservedSections[] = {"DLF"};

struct MeterDefinition {
  std::string name;      // the section
  std::string plugin;    // "tvguide", "news", or a path to a plug-in library
  std::string function;  // the meter function
  int64_t interval_ms = 60000;
  std::string label;
};

std::string SettingsPath(const std::string& host_folder);

// Every meter of the file, in file order; sections without a Plugin key are not meters.
std::vector<MeterDefinition> ReadMeterDefinitions(const std::string& settings_path);
std::optional<MeterDefinition> FindMeterDefinition(const std::string& settings_path,
                                                   const std::string& name);

// Writes the host keys and the given plug-in keys into the meter's section; other sections and
// other keys of that section stay. False when the file cannot be written.
bool WriteMeterDefinition(const std::string& settings_path, const MeterDefinition& meter,
                          const std::vector<std::pair<std::string, std::string>>& plugin_keys);

bool RemoveMeterDefinition(const std::string& settings_path, const std::string& name);

// A valid meter name: non-empty, no brackets, "=", "/", "\", "..", control characters or
// surrounding blanks, and not a reserved section. Valid names are safe file names.
bool IsValidMeterName(const std::string& name);

}  // namespace host

#endif  // HOST_SETUP_HOST_SETTINGS_H_
