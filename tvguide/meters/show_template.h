// Display templates of the show meter: tokens in square brackets stand for the data of one
// programme row of TVDaten; everything else passes through unchanged.
#ifndef TVGUIDE_METERS_SHOW_TEMPLATE_H_
#define TVGUIDE_METERS_SHOW_TEMPLATE_H_

#include <string>
#include <string_view>

#include "tvguide/database/guide_database.h"

namespace tvguide {

// What the tokens take from the current record, read exactly as FieldText and FieldNumber give
// it. The defaults are the reads without a current record.
struct ShowFields {
  std::string start_time = " 0";   // FieldText 2, sZeit
  std::string end_time = " 0";     // FieldText 4, eZeit
  std::string showview = " 0";     // 5
  std::string title = " 0";        // 6
  std::string description = " 0";  // 7
  std::string year = " 0";         // 8
  std::string country = " 0";      // 9
  std::string category = " 0";     // 10
  std::string credits = " 0";      // 11
  std::string episode = " 0";      // 12
  std::string subtitle = " 0";     // 13
  std::string audio = " 0";        // 16
  double start_date = 0;           // FieldNumber 1
  double start_day_time = 0;       // FieldNumber 2
  double end_date = 0;             // FieldNumber 3
  double end_day_time = 0;         // FieldNumber 4
};

// Replaces the thirteen tokens one after the other over the whole text, so a value holding a
// later token's text is replaced again by that token's value. Matching is exact and
// case-sensitive; "[Showl\xE4nge]" is matched only with the byte E4.
std::string ExpandShowTemplate(std::string_view template_text, const ShowFields& fields);
std::string ExpandShowTemplate(std::string_view template_text, Recordset& records);

// A whole number as text: the nearest integer (halves to even), "-" for negatives, no spaces.
// Values beyond the 64-bit range are held at its ends.
std::string WholeNumberText(double value);

}  // namespace tvguide

#endif  // TVGUIDE_METERS_SHOW_TEMPLATE_H_
