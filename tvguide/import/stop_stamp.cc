/*
 * Decides which end time a programme row stores when the clock's offset shrinks during the show.
 * Each attribute gives an instant in universal time and its local stamp gives the same moment as
 * wall time; wall minus instant is the zone's offset then. If the stop's offset is below the
 * start's, the stop is written anew in the start's offset. Whenever a piece cannot be read, the
 * local stop passes through unchanged.
 */
#include "tvguide/import/stop_stamp.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "common/date_time.h"

namespace tvguide {
namespace {

// Has no overflow check, so callers pass at most four characters; empty text gives 0.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Seconds since 1970 of 12 or 14 digits read as universal time.
std::optional<int64_t> SecondsOf(std::string_view digits) {
  if (digits.size() != 12 && digits.size() != 14) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  common::SystemTime fields;
  // The loop above has found digits only, so each Digits result holds a value.
  fields.wYear = static_cast<uint16_t>(*Digits(digits.substr(0, 4)));
  fields.wMonth = static_cast<uint16_t>(*Digits(digits.substr(4, 2)));
  fields.wDay = static_cast<uint16_t>(*Digits(digits.substr(6, 2)));
  fields.wHour = static_cast<uint16_t>(*Digits(digits.substr(8, 2)));
  fields.wMinute = static_cast<uint16_t>(*Digits(digits.substr(10, 2)));
  fields.wSecond = static_cast<uint16_t>(digits.size() == 14 ? *Digits(digits.substr(12, 2)) : 0);
  return common::SystemTimeToUnixSeconds(fields);
}

// The instant an attribute names: 12 or 14 digits, blanks, "+hhmm" or "-hhmm".
std::optional<int64_t> InstantOf(std::string_view attribute) {
  size_t digits = 0;
  while (digits < attribute.size() && attribute[digits] >= '0' && attribute[digits] <= '9') {
    ++digits;
  }
  std::string_view rest = attribute.substr(digits);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  // A missing offset or a zone name ends here, which leaves the stop as it was.
  if (rest.size() != 5 || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
  const std::optional<int> hours = Digits(rest.substr(1, 2));
  const std::optional<int> minutes = Digits(rest.substr(3, 2));
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const std::optional<int64_t> written = SecondsOf(attribute.substr(0, digits));
  if (!written) return std::nullopt;
  // East of Greenwich is ahead, so its offset is subtracted: 20:15 +0200 is 18:15 universal time.
  return *written - (rest[0] == '-' ? -1 : 1) * int64_t{*hours * 60 + *minutes} * 60;
}

std::string StampOf(const common::SystemTime& t) {
  auto two = [](int value) { return std::string(1, '0' + value / 10) + char('0' + value % 10); };
  std::string year = std::to_string(t.wYear);
  return std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year + two(t.wMonth) +
         two(t.wDay) + two(t.wHour) + two(t.wMinute) + two(t.wSecond);
}

}  // namespace

StampSeconds SecondsOfStamp(std::string_view attribute, std::string_view local) {
  StampSeconds seconds;
  seconds.instant = InstantOf(attribute);
  if (seconds.instant) seconds.wall = SecondsOf(local);
  return seconds;
}

std::string StopInStartOffset(const StampSeconds& start, const StampSeconds& stop,
                              std::string local_stop) {
  if (!start.instant || !stop.instant || !start.wall || !stop.wall) return local_stop;
  const int64_t start_offset = *start.wall - *start.instant;
  // An equal or larger offset, as when clocks go forward, keeps the local stop.
  if (*stop.wall - *stop.instant >= start_offset) return local_stop;
  // Start 01:30 +0200 and stop 02:30 +0100 are two hours apart; 01:30 universal plus 7200 seconds
  // gives 03:30.
  const std::optional<common::SystemTime> in_start_offset =
      common::UnixSecondsToSystemTime(*stop.instant + start_offset);
  return in_start_offset ? StampOf(*in_start_offset) : local_stop;
}

std::string StopInStartOffset(std::string_view start_attribute, std::string_view stop_attribute,
                              std::string_view local_start, std::string local_stop) {
  // Read before the call below, since arguments have no fixed evaluation order and local_stop is
  // moved there.
  const StampSeconds stop = SecondsOfStamp(stop_attribute, local_stop);
  return StopInStartOffset(SecondsOfStamp(start_attribute, local_start), stop,
                           std::move(local_stop));
}

}  // namespace tvguide
