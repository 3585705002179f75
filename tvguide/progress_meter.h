#ifndef TVGUIDE_PROGRESS_METER_H_
#define TVGUIDE_PROGRESS_METER_H_

#include <cstdint>

#include "tvguide/plugin.h"

namespace tvguide {

// The progress meter; returns the slot's OutputText. REQUIRES: a handed-out meter id.
const char* ShowInProgress(Plugin& plugin, int32_t meter_id);

}  // namespace tvguide

#endif  // TVGUIDE_PROGRESS_METER_H_
