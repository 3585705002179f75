#ifndef TVGUIDE_PROCESS_WATCH_H_
#define TVGUIDE_PROCESS_WATCH_H_

#include <cstdint>

#include "include/meter_plugin.h"

namespace tvguide {

// Fills items from its lower bound with the collection's items; -1 when the walk ran, 0 when it
// could not start (no collection, no elements, no enumerator, a failed reset).
int32_t WbemCollectionEnumerate(MeterCollection* collection, MeterVariantArray* items);

}  // namespace tvguide

#endif  // TVGUIDE_PROCESS_WATCH_H_
