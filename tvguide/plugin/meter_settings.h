// The six keys a TV guide meter keeps in the host's settings file.
#ifndef TVGUIDE_PLUGIN_METER_SETTINGS_H_
#define TVGUIDE_PLUGIN_METER_SETTINGS_H_

#include <cstdint>
#include <string>

#include "tvguide/plugin/plugin.h"

namespace tvguide {

// REQUIRES: a handed-out meter id. Failures leave the file as it was; nothing is reported.
void SaveMeterSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                       const std::string& section);
// Clears the whole slot, then reads the six keys with their defaults.
void LoadMeterSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                       const std::string& section);

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_METER_SETTINGS_H_
