// The start and stop stamps of guide programmes as the programme rows take them.
#ifndef TVGUIDE_IMPORT_GUIDE_STAMP_H_
#define TVGUIDE_IMPORT_GUIDE_STAMP_H_

#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/date_time.h"
#include "tvguide/import/stop_stamp.h"

namespace tvguide {

// The stamp a row takes from a start or stop attribute. One that carries a numeric offset after
// 12 or 14 digits ("20050105191500 +0000", "200501051915 -0500") names an instant: it gives the 14
// digits of that instant's local time in the clock's zone. Any other attribute, and one whose
// instant the zone cannot convert, gives its first 14 characters as written (GuideStamp).
std::string LocalGuideStamp(std::string_view attribute, common::Clock& clock);
// The same, and into `seconds` what SecondsOfStamp reads of the attribute and that stamp, without
// reading either again.
std::string LocalGuideStamp(std::string_view attribute, common::Clock& clock,
                            StampSeconds& seconds);

// The first 14 characters of a start or stop attribute.
std::string GuideStamp(std::string_view attribute);
// day "/" month "/" year and hour ":" minute ":" second of a stamp; the second is the stamp's
// last two characters.
std::string StampDateText(std::string_view stamp);
std::string StampTimeText(std::string_view stamp);
// The date value of a stamp, as ParseDateTime reads its date and time texts.
common::OleDate StampValue(std::string_view stamp, common::Clock& clock);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_STAMP_H_
