#ifndef TVGUIDE_METERS_DOWNLOAD_METER_H_
#define TVGUIDE_METERS_DOWNLOAD_METER_H_

#include <cstdint>

#include "tvguide/plugin/plugin.h"

namespace tvguide {

// The download meter; returns the slot's OutputText. REQUIRES: a handed-out meter id.
const char* Download(Plugin& plugin, int32_t meter_id);

}  // namespace tvguide

#endif  // TVGUIDE_METERS_DOWNLOAD_METER_H_
