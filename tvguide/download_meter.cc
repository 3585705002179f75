/*
 * Makes the meter current, then hands out its slot's OutputText pointer.
 */
#include "tvguide/download_meter.h"

namespace tvguide {

const char* Download(Plugin& plugin, int32_t meter_id) {
  plugin.CurrentMeterId = meter_id;
  return plugin.FindSlot(meter_id)->OutputText;
}

}  // namespace tvguide
