#ifndef TVGUIDE_METERS_SHOW_METER_H_
#define TVGUIDE_METERS_SHOW_METER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// The show meter; returns the slot's OutputText. REQUIRES: plugin.FindSlot(meter_id) != nullptr.
// Answers from OutputText while now is before ShowEnd and the host last answered 1.
const char* GetSendung(Plugin& plugin, int32_t meter_id);

// The programmes of a channel that end after now, in order of start. The channel and the moment
// are bound, so that a meter's calls seconds apart run the one statement the connection keeps.
Recordset OpenShowQuery(GuideDatabase& database, int32_t channel, common::OleDate now);
// The programmes of a channel that start at or after the given moment, in order of start.
Recordset OpenPrimetimeQuery(GuideDatabase& database, int32_t channel, common::OleDate primetime);
// The moment as the queries compare it: rounded to the 15 significant digits that a number text
// of the moment holds, so that a show ending within that rounding is listed or not as before.
double QueriedMoment(common::OleDate moment);

// Today at PrimetimeStart; a start shorter than 3 characters becomes "20:15" in the configuration.
common::OleDate TodaysPrimetime(Plugin& plugin);

// Whether word occurs in text, with only a to z folded to upper case. The empty word is found in
// any non-empty text; nothing is found in the empty text.
bool MentionsFavourite(std::string_view text, std::string_view word);
// Sets the slot's FavouriteMark to FavouriteMarker when text mentions a word of table Favorit,
// and empties it otherwise.
void MarkFavourites(Plugin& plugin, std::string_view text, int32_t meter_id);
// The same on an open of the guide.
void MarkFavourites(Plugin& plugin, std::string_view text, int32_t meter_id,
                    GuideDatabase& database);

}  // namespace tvguide

#endif  // TVGUIDE_METERS_SHOW_METER_H_
