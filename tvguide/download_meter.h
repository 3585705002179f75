#ifndef TVGUIDE_DOWNLOAD_METER_H_
#define TVGUIDE_DOWNLOAD_METER_H_

#include <cstdint>

#include "tvguide/plugin.h"

namespace tvguide {

// The download meter; returns the slot's OutputText. REQUIRES: a handed-out meter id.
const char* Download(Plugin& plugin, int32_t meter_id);

}  // namespace tvguide

#endif  // TVGUIDE_DOWNLOAD_METER_H_
