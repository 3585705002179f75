/*
 * Converts between clock fields, day counts with a fraction for the time of day, seconds since
 * 1970 and German date text. Calendar work goes through DaysFromCivil and its inverse
 * CivilFromDays, which count days from 1970; the OleDate functions shift that count by 25569.
 * Parsing and formatting meet in SystemTime: text becomes fields, which SystemTimeToOleDate
 * checks, and a value becomes fields again before it is written. No zone is applied here, so local
 * fields stay local. Texts that cannot be read give 0, which is itself a valid moment, 30 December
 * 1899 at midnight.
 */
#include "common/date_time.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/number_text.h"

namespace common {
namespace {

// Day 0 of an OleDate, 30 December 1899, counted from 1 January 1970.
constexpr int64_t kOleEpochFromUnixDays = -25569;
constexpr int64_t kSecondsPerDay = 86400;
// 1 January 100 and the day after 31 December 9999, as OleDate days.
constexpr double kFirstOleDay = -657434.0;
constexpr double kPastLastOleDay = 2958466.0;

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table unchecked, so callers must have confirmed 1 to 12 first.
int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days of a proleptic Gregorian date from 1 January 1970 (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, which puts the leap day at the end. 1 January 1970 thus belongs
  // to year 1969: era 4, year 369 of the era, day 306 of the year, day 135080 of the era, and 4 *
  // 146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil, with the same March-based year. Day 0 becomes 719468: era 4, day
// 135080, year 369, day 306, shifted month 10, which is January and so moves the year on to 1970.
CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Taking the leap days out before dividing keeps the last day of an era, 146096, in year 399
  // instead of spilling into year 400.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// At least `width` digits, zero-padded; larger values keep every digit.
void AppendPadded(std::string& out, unsigned value, size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string NowText(Clock& clock) { return FormatSystemTime(clock.LocalNow()); }

OleDate NowMoment(Clock& clock) {
  // The x87 unit rounds the sum of day and time of day where its registers spill, so only the
  // text's way gives the same value there.
  if constexpr (FLT_EVAL_METHOD != 0) return ParseDateTime(NowText(clock), clock);
  return SystemTimeToOleDate(clock.LocalNow()).value_or(0);
}

OleDate ParseDateTime(std::string_view text, Clock& clock) {
  // Declared outside the branch because text may become a view of it and is read until the fields
  // are split.
  std::string now;
  if (text.empty()) {
    now = NowText(clock);
    text = now;
  }
  size_t dots = 0;
  size_t colons = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    if (c == ':') ++colons;
  }
  if (dots == 1) return 0;

  // Every ".", " " and ":" ends a field, so adjacent separators leave an empty field between.
  int32_t fields[6] = {0, 0, 0, 0, 0, 0};
  size_t count = 0;
  size_t start = 0;
  // The end of the text counts as a separator too, so the last field is closed. "05.03.2024
  // 20:15:00" fills 5, 3, 2024, 20, 15, 0; whatever follows a sixth field is ignored.
  for (size_t i = 0; i <= text.size() && count < 6; ++i) {
    if (i == text.size() || text[i] == '.' || text[i] == ' ' || text[i] == ':') {
      fields[count++] = LeadingInteger(text.substr(start, i - start));
      start = i + 1;
    }
  }

  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (dots >= 2 && colons <= 2) {
    day = fields[0];
    month = fields[1];
    year = fields[2];
    if (colons >= 1) {
      hour = fields[3];
      minute = fields[4];
    }
    if (colons == 2) second = fields[5];
  } else if (dots == 0 && (colons == 1 || colons == 2)) {
    hour = fields[0];
    minute = fields[1];
    if (colons == 2) second = fields[2];
  }

  // Checked before narrowing to 16 bits: a day of 65537 would otherwise wrap to 1 and pass as
  // valid.
  for (int32_t value : {day, month, year, hour, minute, second}) {
    if (value < 0 || value > UINT16_MAX) return 0;
  }
  SystemTime parsed;
  parsed.wYear = static_cast<uint16_t>(year);
  parsed.wMonth = static_cast<uint16_t>(month);
  parsed.wDay = static_cast<uint16_t>(day);
  parsed.wHour = static_cast<uint16_t>(hour);
  parsed.wMinute = static_cast<uint16_t>(minute);
  parsed.wSecond = static_cast<uint16_t>(second);
  return SystemTimeToOleDate(parsed).value_or(0);
}

// An empty text gives the clock's day. One that cannot be read parses to 0 and so gives 30, as
// MonthOf then gives 12 and YearOf 1899.
uint16_t DayOf(std::string_view text, Clock& clock) {
  return OleDateToSystemTime(ParseDateTime(text, clock)).wDay;
}

uint16_t MonthOf(std::string_view text, Clock& clock) {
  return OleDateToSystemTime(ParseDateTime(text, clock)).wMonth;
}

uint16_t YearOf(std::string_view text, Clock& clock) {
  return OleDateToSystemTime(ParseDateTime(text, clock)).wYear;
}

// Rejects dates the calendar lacks, such as 29 February 1900, and ignores the milliseconds and the
// weekday. 1 January 1970 at 06:00 gives 0 + 25569 days and 21600 / 86400, so 25569.25.
std::optional<OleDate> SystemTimeToOleDate(const SystemTime& fields) {
  if (fields.wYear < 100 || fields.wYear > 9999) return std::nullopt;
  if (fields.wMonth < 1 || fields.wMonth > 12) return std::nullopt;
  if (fields.wDay < 1 || fields.wDay > DaysInMonth(fields.wYear, fields.wMonth)) {
    return std::nullopt;
  }
  if (fields.wHour > 23 || fields.wMinute > 59 || fields.wSecond > 59) return std::nullopt;
  const int64_t days =
      DaysFromCivil(fields.wYear, fields.wMonth, fields.wDay) - kOleEpochFromUnixDays;
  const double time_of_day =
      static_cast<double>(fields.wHour * 3600 + fields.wMinute * 60 + fields.wSecond) /
      static_cast<double>(kSecondsPerDay);
  // Before day 0 the integer part still names the day and the fraction still counts forward
  // from its midnight: -1.25 is 29 December 1899, 06:00.
  const double day_count = static_cast<double>(days);
  return days < 0 ? day_count - time_of_day : day_count + time_of_day;
}

SystemTime OleDateToSystemTime(OleDate value) {
  SystemTime fields;
  // Written as a negated range so that NaN also fails and returns all-zero fields. The lower bound
  // is a day wider because fractions before day 0 point downwards: -657434.75 is still 1 January
  // 100, at 18:00.
  if (!(value > kFirstOleDay - 1.0 && value < kPastLastOleDay)) return fields;
  const double whole_days = std::trunc(value);
  const double fraction = std::fabs(value - whole_days);
  // Rounding to the whole second first keeps 20:14 stored a few millionths too small at 20:14.
  const int64_t seconds = static_cast<int64_t>(whole_days) * kSecondsPerDay +
                          static_cast<int64_t>(std::floor(fraction * kSecondsPerDay + 0.5));
  int64_t days = seconds / kSecondsPerDay;
  int64_t second_of_day = seconds % kSecondsPerDay;
  // Division truncates towards zero, so a negative remainder borrows a day. For -1.25 the total is
  // -86400 + 21600 = -64800 seconds, giving day 0 and -64800, corrected to day -1 and 21600, which
  // is 06:00.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    days -= 1;
  }
  const CivilDate date = CivilFromDays(days + kOleEpochFromUnixDays);
  fields.wYear = static_cast<uint16_t>(date.year);
  fields.wMonth = static_cast<uint16_t>(date.month);
  fields.wDay = static_cast<uint16_t>(date.day);
  // Day 0 was a Saturday.
  fields.wDayOfWeek = static_cast<uint16_t>(((days + 6) % 7 + 7) % 7);
  fields.wHour = static_cast<uint16_t>(second_of_day / 3600);
  fields.wMinute = static_cast<uint16_t>(second_of_day / 60 % 60);
  fields.wSecond = static_cast<uint16_t>(second_of_day % 60);
  return fields;
}

// Takes the fields as they stand, as if they were universal time; a local time gives seconds that
// are off by the zone's offset.
std::optional<int64_t> SystemTimeToUnixSeconds(const SystemTime& fields) {
  SystemTime whole = fields;
  whole.wMilliseconds = 0;
  if (!SystemTimeToOleDate(whole)) return std::nullopt;  // the same range checks
  return DaysFromCivil(fields.wYear, fields.wMonth, fields.wDay) * kSecondsPerDay +
         fields.wHour * 3600 + fields.wMinute * 60 + fields.wSecond;
}

std::optional<SystemTime> UnixSecondsToSystemTime(int64_t seconds) {
  // 1 January 100 and 1 January 10000.
  constexpr int64_t kFirst = -59011459200;
  constexpr int64_t kPastLast = 253402300800;
  if (seconds < kFirst || seconds >= kPastLast) return std::nullopt;
  int64_t days = seconds / kSecondsPerDay;
  int64_t second_of_day = seconds % kSecondsPerDay;
  // The same borrow as in OleDateToSystemTime: -1 becomes day -1, second 86399, so 31 December
  // 1969, 23:59:59.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    days -= 1;
  }
  const CivilDate date = CivilFromDays(days);
  SystemTime fields;
  fields.wYear = static_cast<uint16_t>(date.year);
  fields.wMonth = static_cast<uint16_t>(date.month);
  fields.wDay = static_cast<uint16_t>(date.day);
  fields.wDayOfWeek = static_cast<uint16_t>(((days + 4) % 7 + 7) % 7);  // 1 January 1970: Thursday
  fields.wHour = static_cast<uint16_t>(second_of_day / 3600);
  fields.wMinute = static_cast<uint16_t>(second_of_day / 60 % 60);
  fields.wSecond = static_cast<uint16_t>(second_of_day % 60);
  return fields;
}

std::string FormatSystemTime(const SystemTime& fields) {
  std::string text;
  text.reserve(19);
  AppendPadded(text, fields.wDay, 2);
  text += '.';
  AppendPadded(text, fields.wMonth, 2);
  text += '.';
  AppendPadded(text, fields.wYear, 4);
  text += ' ';
  AppendPadded(text, fields.wHour, 2);
  text += ':';
  AppendPadded(text, fields.wMinute, 2);
  text += ':';
  AppendPadded(text, fields.wSecond, 2);
  return text;
}

std::string FormatDateTime(OleDate value) { return FormatSystemTime(OleDateToSystemTime(value)); }

// Seconds are cut off, not rounded to the minute: 20:14:59 gives "20:14".
std::string FormatHourMinute(OleDate value) {
  const SystemTime fields = OleDateToSystemTime(value);
  std::string text;
  AppendPadded(text, fields.wHour, 2);
  text += ':';
  AppendPadded(text, fields.wMinute, 2);
  return text;
}

}  // namespace common
