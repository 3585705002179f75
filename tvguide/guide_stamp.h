// The start and stop stamps of guide programmes as the programme rows take them.
#ifndef TVGUIDE_GUIDE_STAMP_H_
#define TVGUIDE_GUIDE_STAMP_H_

#include <string>
#include <string_view>

#include "common/clock.h"

namespace tvguide {

// The stamp a row takes from a start or stop attribute. One that carries a numeric offset after
// 12 or 14 digits ("20050105191500 +0000", "200501051915 -0500") names an instant: it gives the 14
// digits of that instant's local time in the clock's zone. Any other attribute, and one whose
// instant the zone cannot convert, gives its first 14 characters as written (GuideStamp).
std::string LocalGuideStamp(std::string_view attribute, common::Clock& clock);

}  // namespace tvguide

#endif  // TVGUIDE_GUIDE_STAMP_H_
