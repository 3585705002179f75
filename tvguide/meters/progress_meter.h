#ifndef TVGUIDE_METERS_PROGRESS_METER_H_
#define TVGUIDE_METERS_PROGRESS_METER_H_

#include <cstdint>
#include <optional>

#include "common/date_time.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// The progress meter; returns the slot's OutputText. REQUIRES: a handed-out meter id.
const char* ShowInProgress(Plugin& plugin, int32_t meter_id);

// The figure of a display kind (1014 to 1017) for a show at a moment; nullopt for other kinds.
// Percentages are held in 16 bits; figures beyond that range are held at its ends.
std::optional<double> ProgressFigure(int32_t display_kind, common::OleDate show_start,
                                     common::OleDate show_end, common::OleDate now);

}  // namespace tvguide

#endif  // TVGUIDE_METERS_PROGRESS_METER_H_
