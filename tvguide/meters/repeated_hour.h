// The shows around the moment the clock went back (summer time ended). The hour after the change
// repeats the wall times of the hour before it, so stored wall times in it are read by what comes
// before them: a show that spans the change is stored in the offset it started in
// (tvguide/import/stop_stamp.h), and every row that starts before the change, or continues the
// channel's rows from there without a gap into the repeated wall times, holds wall times of the
// old offset, which run ahead of the clock by the shift once the change has passed.
#ifndef TVGUIDE_METERS_REPEATED_HOUR_H_
#define TVGUIDE_METERS_REPEATED_HOUR_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "common/date_time.h"
#include "tvguide/database/guide_database.h"

namespace tvguide {

struct ShowSpan {
  common::OleDate start = 0;
  common::OleDate end = 0;
};

// A channel's rows on the present wall clock, within two days after the clock went back.
struct PresentClock {
  common::OleDate change = 0;  // the wall time the clock was put back to
  double shift = 0;            // days it went back
  // Rows that start within the repeated wall times and still belong before the change.
  std::vector<ShowSpan> old_offset_rows;

  bool HoldsOldOffset(ShowSpan stored) const;
  // The span on the present clock.
  ShowSpan Read(ShowSpan stored) const;
};

// The present clock for the channel's rows; wall_now is the clock's wall time just read. Nullopt
// when the clock did not go back within the last two days (every stored time then reads as it
// is) or cannot tell the present instant.
std::optional<PresentClock> PresentClockFor(common::Clock& clock, GuideDatabase& database,
                                            int32_t channel, common::OleDate wall_now);

// The wall time until which a show's text may be kept: its end on the present clock, or, when the
// clock goes back before the show ends, that end less the shift, so that the wall clock, once set
// back, does not keep the text past the show. wall_now is the clock's wall time just read.
common::OleDate KeptUntil(common::Clock& clock, common::OleDate wall_now, common::OleDate end);

// The span of stored times on the present clock.
ShowSpan OnPresentClock(ShowSpan stored, const std::optional<PresentClock>& present);

// Moves past the leading records (in order of start) that, read on the present clock, ended at or
// before now: the show query compares stored ends with the wall time, so it lists them for as
// long as the clock is behind their offset.
void SkipShowsEndedBeforeTheChange(Recordset& shows, const std::optional<PresentClock>& present,
                                   common::OleDate now);

}  // namespace tvguide

#endif  // TVGUIDE_METERS_REPEATED_HOUR_H_
