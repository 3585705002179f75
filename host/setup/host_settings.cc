/*
 * Stores the meters in an ini-style file where a section is one meter and the section's name is
 * the meter's name. Both the full listing and the lookup by name build their records through
 * ReadDefinition, which turns down a section without a Plugin value, so they agree on what a meter
 * is. Nothing is kept in memory between calls: each function takes the path and goes back to the
 * file.
 */
#include "host/setup/host_settings.h"

#include <charconv>

#include "common/ascii_text.h"
#include "platform/profile_file.h"

namespace host {
namespace {

std::optional<MeterDefinition> ReadDefinition(const std::string& path, const std::string& name) {
  MeterDefinition meter;
  meter.name = name;
  meter.plugin = platform::ReadProfileString(path, name, "Plugin", "", 4096);
  if (meter.plugin.empty()) return std::nullopt;
  meter.function = platform::ReadProfileString(path, name, "Function", "", 256);
  meter.label = platform::ReadProfileString(path, name, "Label", "", 256);
  const std::string interval = platform::ReadProfileString(path, name, "Interval", "60000", 64);
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(interval.data(), interval.data() + interval.size(), value);
  (void)end;
  // Only a positive number at the start of the text counts: "1500" gives 1500, while "abc", "0",
  // "-5" or a number too large for 64 bits falls back to 60000.
  meter.interval_ms = error == std::errc() && value > 0 ? value : 60000;
  return meter;
}

}  // namespace

std::string SettingsPath(const std::string& host_folder) {
  std::string path = host_folder;
  // An empty folder gets no slash, which would point at the root; the result is then the bare file
  // name.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kSettingsFileName;
}

std::vector<MeterDefinition> ReadMeterDefinitions(const std::string& settings_path) {
  std::vector<MeterDefinition> meters;
  for (const std::string& section : platform::ProfileSectionNames(settings_path)) {
    if (auto meter = ReadDefinition(settings_path, section)) meters.push_back(*meter);
  }
  return meters;
}

std::optional<MeterDefinition> FindMeterDefinition(const std::string& settings_path,
                                                   const std::string& name) {
  for (const std::string& section : platform::ProfileSectionNames(settings_path)) {
    // The file's own spelling goes on, not the caller's, so the returned name matches the section.
    // The first match decides, even when it has no Plugin value.
    if (common::EqualsIgnoringAsciiCase(section, name))
      return ReadDefinition(settings_path, section);
  }
  return std::nullopt;
}

bool WriteMeterDefinition(const std::string& settings_path, const MeterDefinition& meter,
                          const std::vector<std::pair<std::string, std::string>>& plugin_keys) {
  bool ok = platform::WriteProfileString(settings_path, meter.name, "Plugin", meter.plugin);
  // After the first failure the && skips the remaining writes; keys already written stay in the
  // file.
  ok = ok && platform::WriteProfileString(settings_path, meter.name, "Function", meter.function);
  ok = ok && platform::WriteProfileString(settings_path, meter.name, "Interval",
                                          std::to_string(meter.interval_ms));
  ok = ok && platform::WriteProfileString(settings_path, meter.name, "Label", meter.label);
  for (const auto& [key, value] : plugin_keys) {
    ok = ok && platform::WriteProfileString(settings_path, meter.name, key, value);
  }
  return ok;
}

bool RemoveMeterDefinition(const std::string& settings_path, const std::string& name) {
  return platform::DeleteProfileSection(settings_path, name);
}

bool IsValidMeterName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  // The name is also a file name in the files mode: no folder separators, no way up.
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and names with
    // UTF-8 letters would be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '[' || c == ']' || c == '=' || c == '/' || c == '\\') {
      return false;
    }
  }
  for (const char* reserved : kReservedSections) {
    if (common::EqualsIgnoringAsciiCase(name, reserved)) return false;
  }
  return true;
}

}  // namespace host
