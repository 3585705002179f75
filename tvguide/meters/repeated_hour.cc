#include "tvguide/meters/repeated_hour.h"

#include <algorithm>
#include <cmath>

namespace tvguide {
namespace {

constexpr int64_t kLookBack = 2 * 86400;
constexpr double kHalfSecond = 0.5 / 86400;
constexpr double kUnixEpochDay = 25569;  // 1 January 1970 as a day count

// Seconds east of Greenwich at the instant.
std::optional<int64_t> OffsetAt(common::Clock& clock, int64_t instant) {
  const std::optional<common::SystemTime> local = clock.LocalTimeOf(instant);
  if (!local) return std::nullopt;
  const std::optional<int64_t> wall = common::SystemTimeToUnixSeconds(*local);
  if (!wall) return std::nullopt;
  return *wall - instant;
}

ShowSpan StoredSpan(const Recordset& shows) {
  return {FieldNumber(shows, 2) + FieldNumber(shows, 1),
          FieldNumber(shows, 4) + FieldNumber(shows, 3)};
}

bool Same(common::OleDate a, common::OleDate b) { return std::abs(a - b) < kHalfSecond; }

// An offset looked up at most once a minute: every lookup of a meter asks, and a zone's offset
// two days away changes only at its changes (a minute late there merely keeps the reading of rows
// that have all ended).
struct KeptOffset {
  const common::Clock* clock = nullptr;
  int64_t at = 0;
  std::optional<int64_t> offset;
};

std::optional<int64_t> KeptOffsetAt(KeptOffset& kept, common::Clock& clock, int64_t now,
                                    int64_t shift) {
  if (kept.clock != &clock || now < kept.at || now - kept.at >= 60) {
    kept = {&clock, now, OffsetAt(clock, now + shift)};
  }
  return kept.offset;
}

// The offset two days before now.
std::optional<int64_t> OffsetTwoDaysBefore(common::Clock& clock, int64_t now) {
  thread_local KeptOffset kept;
  return KeptOffsetAt(kept, clock, now, -kLookBack);
}

// The offset two days after now.
std::optional<int64_t> OffsetTwoDaysAfter(common::Clock& clock, int64_t now) {
  thread_local KeptOffset kept;
  return KeptOffsetAt(kept, clock, now, kLookBack);
}

// Seconds east of Greenwich now, from the wall time just read and the present instant.
int64_t OffsetOfWall(common::OleDate wall_now, int64_t now) {
  return static_cast<int64_t>(std::nearbyint((wall_now - kUnixEpochDay) * 86400)) - now;
}

}  // namespace

bool PresentClock::HoldsOldOffset(ShowSpan stored) const {
  if (stored.start < change - kHalfSecond) return true;
  return std::any_of(old_offset_rows.begin(), old_offset_rows.end(), [&](const ShowSpan& row) {
    return Same(row.start, stored.start) && Same(row.end, stored.end);
  });
}

ShowSpan PresentClock::Read(ShowSpan stored) const {
  if (!HoldsOldOffset(stored)) return stored;
  return {stored.start - shift, stored.end - shift};
}

std::optional<PresentClock> PresentClockFor(common::Clock& clock, GuideDatabase& database,
                                            int32_t channel, common::OleDate wall_now) {
  const std::optional<int64_t> now = clock.UnixNow();
  if (!now) return std::nullopt;
  const std::optional<int64_t> offset_before = OffsetTwoDaysBefore(clock, *now);
  if (!offset_before) return std::nullopt;
  // The wall time read just before tells the present offset to a second or two; a change back
  // moves it by half an hour at least.
  if (*offset_before - OffsetOfWall(wall_now, *now) < 600) return std::nullopt;
  const std::optional<int64_t> offset_now = OffsetAt(clock, *now);
  if (!offset_now || *offset_before <= *offset_now) return std::nullopt;
  // The first instant of the present offset; a zone changes its offset once in two days.
  int64_t before = *now - kLookBack;
  int64_t after = *now;
  while (after - before > 1) {
    const int64_t middle = before + (after - before) / 2;
    if (OffsetAt(clock, middle) == offset_now) {
      after = middle;
    } else {
      before = middle;
    }
  }
  const std::optional<common::SystemTime> wall =
      common::UnixSecondsToSystemTime(after + *offset_now);
  const std::optional<common::OleDate> change =
      wall ? common::SystemTimeToOleDate(*wall) : std::nullopt;
  if (!change) return std::nullopt;
  PresentClock present{*change, static_cast<double>(*offset_before - *offset_now) / 86400, {}};

  // The rows that reach the repeated wall times, in order of start: those that start before the
  // change, then the rows that follow them without a gap.
  Recordset rows = OpenQuery(database,
                             "SELECT * FROM TVDaten WHERE TVDaten.ID=? AND (sDatum + sZeit)<? AND "
                             "(eDatum + eZeit)>=? ORDER BY TVDaten.SDatum, TVDaten.SZeit;",
                             kSnapshot, {channel, *change + present.shift, *change - kHalfSecond});
  std::optional<common::OleDate> reached;
  for (; rows.HasCurrent(); rows.MoveNext()) {
    const ShowSpan stored = StoredSpan(rows);
    if (stored.start < *change - kHalfSecond) {
      reached = std::max(reached.value_or(stored.end), stored.end);
    } else if (reached && Same(stored.start, *reached)) {
      present.old_offset_rows.push_back(stored);
      reached = stored.end;
    }
  }
  return present;
}

ShowSpan OnPresentClock(ShowSpan stored, const std::optional<PresentClock>& present) {
  return present ? present->Read(stored) : stored;
}

void SkipShowsEndedBeforeTheChange(Recordset& shows, const std::optional<PresentClock>& present,
                                   common::OleDate now) {
  if (!present) return;
  while (shows.HasCurrent()) {
    const ShowSpan stored = StoredSpan(shows);
    if (!present->HoldsOldOffset(stored) || present->Read(stored).end > now) return;
    shows.MoveNext();
  }
}

common::OleDate KeptUntil(common::Clock& clock, common::OleDate wall_now, common::OleDate end) {
  const std::optional<int64_t> now = clock.UnixNow();
  if (!now || !(end > wall_now)) return end;
  const int64_t offset_now = OffsetOfWall(wall_now, *now);
  const int64_t ahead = static_cast<int64_t>(std::nearbyint((end - wall_now) * 86400));
  if (ahead <= kLookBack) {
    const std::optional<int64_t> later = OffsetTwoDaysAfter(clock, *now);
    if (!later || offset_now - *later < 600) return end;
  }
  const std::optional<int64_t> at_end = OffsetAt(clock, *now + ahead);
  if (!at_end || offset_now - *at_end < 600) return end;
  return end - static_cast<double>(offset_now - *at_end) / 86400;
}

}  // namespace tvguide
