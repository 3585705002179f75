// Whether a process of a given name runs, and the collection walk behind that query.
#ifndef TVGUIDE_UPDATE_PROCESS_WATCH_H_
#define TVGUIDE_UPDATE_PROCESS_WATCH_H_

#include <cstdint>
#include <string>

#include "include/meter_plugin.h"
#include "platform/process_table.h"

namespace tvguide {

// True when at least one live process has that name (compared ignoring the case of A to Z with
// its executable's, command's and first argument's base names). Any failure gives false.
bool IsProcessRunning(platform::ProcessTable& processes, const std::string& name);

// Fills items from its lower bound with the collection's items, one at a time, until either runs
// out; items beyond the array are not fetched and elements beyond the collection keep their
// content. -1 when the walk ran, 0 when it could not start (no collection, no elements, no
// enumerator, a failed reset).
int32_t WbemCollectionEnumerate(MeterCollection* collection, MeterVariantArray* items);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_PROCESS_WATCH_H_
