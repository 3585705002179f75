// Points in time as German numeric text (DateTimeText, "dd.mm.yyyy hh:mm:ss") and as day counts
// (OleDate: days since 30 December 1899, time of day as fraction). Proleptic Gregorian calendar.
//
// Calendar fields out of range (month 0 or above 12, day 0 or past the month's end, hour above
// 23, minute or second above 59, year below 100 or above 9999) are refused: the conversion gives
// 0. Nothing is normalized; the same rule holds for every function here.
#ifndef COMMON_DATE_TIME_H_
#define COMMON_DATE_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace common {

using OleDate = double;

// The local clock as DateTimeText; whole seconds.
std::string NowText(Clock& clock);

// ParseDateTime(NowText(clock)) without the text.
OleDate NowMoment(Clock& clock);

// The empty text means NowText(clock). A text with exactly one "." gives 0; see the shape rules in
// date_time.cc. Refused fields give 0.
OleDate ParseDateTime(std::string_view text, Clock& clock);

// Day (1-31), month (1-12) and year of a text (empty = now); an unreadable text gives the fields
// of 30.12.1899.
uint16_t DayOf(std::string_view text, Clock& clock);
uint16_t MonthOf(std::string_view text, Clock& clock);
uint16_t YearOf(std::string_view text, Clock& clock);

// SystemTimeToVariantTime: nullopt when a field is out of range.
std::optional<OleDate> SystemTimeToOleDate(const SystemTime& fields);
// VariantTimeToSystemTime: rounds to the whole second first; fills the day of week. A value
// outside 1 January 100 to 31 December 9999 (or not a number) gives all-zero fields.
SystemTime OleDateToSystemTime(OleDate value);

// The fields read as universal time, in seconds since 1 January 1970; nullopt when a field is out
// of range (the day of week and milliseconds are not read).
std::optional<int64_t> SystemTimeToUnixSeconds(const SystemTime& fields);
// The universal-time fields of seconds since 1970, day of week filled; nullopt outside the years
// 100 to 9999.
std::optional<SystemTime> UnixSecondsToSystemTime(int64_t seconds);

// DateTimeText of the fields as they are, without any check (month 0 gives "00").
std::string FormatSystemTime(const SystemTime& fields);
std::string FormatDateTime(OleDate value);
// "hh:mm" of the value rounded to the second; the date is not shown.
std::string FormatHourMinute(OleDate value);

}  // namespace common

#endif  // COMMON_DATE_TIME_H_
