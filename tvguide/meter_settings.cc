/*
 * Both functions ignore their arguments and do nothing, so no settings change.
 */
#include "tvguide/meter_settings.h"

namespace tvguide {

void SaveMeterSettings(Plugin&, int32_t, const std::string&, const std::string&) {}

void LoadMeterSettings(Plugin&, int32_t, const std::string&, const std::string&) {}

}  // namespace tvguide
