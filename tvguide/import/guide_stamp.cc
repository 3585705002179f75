/*
 * Turns the start and stop attributes of programmes into 14-digit local stamps, and stamps into
 * date text, time text and date values. Both LocalGuideStamp overloads run through LocalStamp,
 * which reads the digits and the offset, computes the instant and asks the clock for its local
 * time. Whenever one of these steps gives nothing, the result falls back to the first 14
 * characters as written, so a stamp may be short or hold other characters than digits. The text
 * and value functions therefore accept stamps of any length. No state is kept between calls.
 */
#include "tvguide/import/guide_stamp.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/date_time.h"

namespace tvguide {
namespace {

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

// Does not check its input: callers pass only digits, four at most, so the int cannot overflow.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Minutes east of Greenwich of a "+hhmm" or "-hhmm".
std::optional<int> OffsetMinutes(std::string_view text) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-') || !AllDigits(text.substr(1))) {
    return std::nullopt;
  }
  const int hours = Number(text.substr(1, 2));
  const int minutes = Number(text.substr(3, 2));
  if (hours > 23 || minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "+0530" gives 330 and "-0500" gives -300.
  return (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// The width is a minimum, so a longer value keeps all its digits. Digits are produced last first
// and then appended in reverse; ten places hold any 32-bit value.
void AppendDigits(std::string& out, unsigned value, size_t width) {
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (width > count) out.append(width - count, '0');
  while (count > 0) out += digits[--count];
}

// The check keeps substr from throwing when the text ends before the start; a text that ends
// inside the range gives the part it has.
std::string Mid(std::string_view text, size_t start_1based, size_t length) {
  if (start_1based > text.size()) return "";
  return std::string(text.substr(start_1based - 1, length));
}

std::string Right(std::string_view text, size_t length) {
  return std::string(text.substr(text.size() > length ? text.size() - length : 0));
}

// LocalGuideStamp; with `seconds`, SecondsOfStamp of the attribute and the stamp given as well.
std::string LocalStamp(std::string_view attribute, common::Clock& clock, StampSeconds* seconds) {
  // Every fallback goes through here, so the seconds always belong to the text that is returned.
  auto as_written = [attribute, seconds] {
    std::string text = GuideStamp(attribute);
    if (seconds != nullptr) *seconds = SecondsOfStamp(attribute, text);
    return text;
  };
  std::string_view rest = attribute;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // Only these lengths are split into fields, which keeps the fixed positions below inside the
  // stamp.
  if (digits != 12 && digits != 14) return as_written();
  const std::string_view stamp = rest.substr(0, digits);
  rest.remove_prefix(digits);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  const std::optional<int> offset = OffsetMinutes(rest);
  if (!offset) return as_written();

  common::SystemTime written;
  // Ranges are not checked here: when the conversion to seconds gives nothing, the attribute is
  // kept as written.
  written.wYear = static_cast<uint16_t>(Number(stamp.substr(0, 4)));
  written.wMonth = static_cast<uint16_t>(Number(stamp.substr(4, 2)));
  written.wDay = static_cast<uint16_t>(Number(stamp.substr(6, 2)));
  written.wHour = static_cast<uint16_t>(Number(stamp.substr(8, 2)));
  written.wMinute = static_cast<uint16_t>(Number(stamp.substr(10, 2)));
  written.wSecond = static_cast<uint16_t>(digits == 14 ? Number(stamp.substr(12, 2)) : 0);
  const std::optional<int64_t> written_seconds = common::SystemTimeToUnixSeconds(written);
  if (!written_seconds) return as_written();
  // An offset east of Greenwich is subtracted: "200501051915 -0500" has offset -300, so 18000
  // seconds are added and the instant is 00:15 UTC on 6 January.
  const int64_t instant = *written_seconds - int64_t{*offset} * 60;
  const std::optional<common::SystemTime> local = clock.LocalTimeOf(instant);
  if (!local) return as_written();

  // A field wider than its width keeps all its digits.
  if (local->wYear >= 10000 || local->wMonth >= 100 || local->wDay >= 100 || local->wHour >= 100 ||
      local->wMinute >= 100 || local->wSecond >= 100) {
    std::string text;
    AppendDigits(text, local->wYear, 4);
    AppendDigits(text, local->wMonth, 2);
    AppendDigits(text, local->wDay, 2);
    AppendDigits(text, local->wHour, 2);
    AppendDigits(text, local->wMinute, 2);
    AppendDigits(text, local->wSecond, 2);
    if (seconds != nullptr) *seconds = SecondsOfStamp(attribute, text);
    return text;
  }
  char stamp_digits[14];
  // Fills the field from its right end, so small values get leading zeros; the check above ensures
  // that no digit is lost.
  auto put = [&stamp_digits](size_t at, unsigned value, size_t width) {
    for (size_t i = width; i > 0; --i) {
      stamp_digits[at + i - 1] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, local->wYear, 4);
  put(4, local->wMonth, 2);
  put(6, local->wDay, 2);
  put(8, local->wHour, 2);
  put(10, local->wMinute, 2);
  put(12, local->wSecond, 2);
  if (seconds != nullptr) {
    // The 14 digits read back are these fields.
    common::SystemTime wall = *local;
    // The digits carry neither weekday nor milliseconds, so both are cleared before the local
    // fields are counted as seconds.
    wall.wDayOfWeek = 0;
    wall.wMilliseconds = 0;
    *seconds = StampSeconds{instant, common::SystemTimeToUnixSeconds(wall)};
  }
  // The length is passed because the array has no terminating zero.
  return std::string(stamp_digits, sizeof stamp_digits);
}

}  // namespace

std::string LocalGuideStamp(std::string_view attribute, common::Clock& clock) {
  return LocalStamp(attribute, clock, nullptr);
}

std::string LocalGuideStamp(std::string_view attribute, common::Clock& clock,
                            StampSeconds& seconds) {
  return LocalStamp(attribute, clock, &seconds);
}

std::string GuideStamp(std::string_view attribute) { return std::string(attribute.substr(0, 14)); }

// "20050105191500" gives "05/01/2005"; parts that a short stamp lacks stay empty between the
// slashes.
std::string StampDateText(std::string_view stamp) {
  return Mid(stamp, 7, 2) + "/" + Mid(stamp, 5, 2) + "/" + Mid(stamp, 1, 4);
}

std::string StampTimeText(std::string_view stamp) {
  return Mid(stamp, 9, 2) + ":" + Mid(stamp, 11, 2) + ":" + Right(stamp, 2);
}

// day "." month "." year " " time text, the form ParseDateTime reads.
common::OleDate StampValue(std::string_view stamp, common::Clock& clock) {
  // A full stamp of digits is what ParseDateTime would read from the text below.
  if (stamp.size() == 14 &&
      std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Four digits at most reach 9999, which fits 16 bits.
    auto number = [&stamp](size_t at, size_t length) {
      uint16_t value = 0;
      for (size_t i = at; i < at + length; ++i) value = value * 10 + (stamp[i] - '0');
      return value;
    };
    common::SystemTime fields;
    fields.wYear = number(0, 4);
    fields.wMonth = number(4, 2);
    fields.wDay = number(6, 2);
    fields.wHour = number(8, 2);
    fields.wMinute = number(10, 2);
    fields.wSecond = number(12, 2);
    // Digits that form no valid date give 0.
    return common::SystemTimeToOleDate(fields).value_or(0);
  }
  const std::string text = Mid(stamp, 7, 2) + "." + Mid(stamp, 5, 2) + "." + Mid(stamp, 1, 4) +
                           " " + StampTimeText(stamp);
  return common::ParseDateTime(text, clock);
}

}  // namespace tvguide
