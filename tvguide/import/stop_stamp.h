// The stop a programme row stores when the clock goes back during the show.
#ifndef TVGUIDE_IMPORT_STOP_STAMP_H_
#define TVGUIDE_IMPORT_STOP_STAMP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvguide {

// local_stop, unless start and stop attributes both name instants (digits and a numeric offset)
// and the zone's offset at the stop, as local_start and local_stop (LocalGuideStamp's 14 digits)
// tell it, is smaller than at the start: the clock went back during the show. Then the stop's
// instant in the start's offset, so that the stored end never lies before the stored start and
// the length stays the show's. The meters read such a row in the start's offset
// (tvguide/meters/repeated_hour.h).
std::string StopInStartOffset(std::string_view start_attribute, std::string_view stop_attribute,
                              std::string_view local_start, std::string local_stop);

// The same in two steps, for a reader that meets each stamp twice (as one programme's stop and
// the next one's start): what the decision reads of one stamp, then the decision.
struct StampSeconds {
  std::optional<int64_t> instant;  // the instant the attribute names
  std::optional<int64_t> wall;     // the local stamp's digits read as universal time
};
StampSeconds SecondsOfStamp(std::string_view attribute, std::string_view local);
std::string StopInStartOffset(const StampSeconds& start, const StampSeconds& stop,
                              std::string local_stop);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_STOP_STAMP_H_
