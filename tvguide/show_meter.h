#ifndef TVGUIDE_SHOW_METER_H_
#define TVGUIDE_SHOW_METER_H_

#include <cstdint>

#include "tvguide/plugin.h"

namespace tvguide {

// The show meter; returns the slot's OutputText. REQUIRES: plugin.FindSlot(meter_id) != nullptr.
const char* GetSendung(Plugin& plugin, int32_t meter_id);

}  // namespace tvguide

#endif  // TVGUIDE_SHOW_METER_H_
