/*
 * Answers an enumeration request with 0 and touches neither argument.
 */
#include "tvguide/process_watch.h"

namespace tvguide {

int32_t WbemCollectionEnumerate(MeterCollection*, MeterVariantArray*) { return 0; }

}  // namespace tvguide
