#include "platform/posix/zone_spans.h"

#include <algorithm>
#include <ctime>

#include "common/date_time.h"
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

// Steps in which a span is walked: shorter than any stretch in which a zone's offset changes and
// changes back, so a change between two steps is the only one there.
constexpr int64_t kStep = 15 * 60;
// An instant further than this from every kept span starts a span of its own rather than being
// walked to.
constexpr int64_t kReach = 2 * 86400;

// Local wall seconds minus universal seconds at the instant; nullopt where the wall time cannot
// be had by arithmetic (localtime_r fails, a leap second, a year outside 100..9999).
std::optional<int64_t> ShiftOf(const tm& local, int64_t instant) {
  if (local.tm_sec > 59) return std::nullopt;
  const std::optional<int64_t> wall = common::SystemTimeToUnixSeconds(SystemTimeOf(local));
  if (!wall) return std::nullopt;
  return *wall - instant;
}

std::optional<int64_t> ShiftAt(int64_t instant) {
  const time_t native = static_cast<time_t>(instant);
  tm local{};
  if (native != instant || localtime_r(&native, &local) == nullptr) return std::nullopt;
  return ShiftOf(local, instant);
}

}  // namespace

std::optional<common::SystemTime> ZoneSpans::LocalTimeOf(int64_t instant) {
  for (Span& span : spans_) {
    if (span.used && span.first <= instant && instant <= span.last) {
      return WallTime(instant + span.shift);
    }
  }
  for (Span& span : spans_) {
    if (!span.used) continue;
    const bool reached =
        instant > span.last
            ? !span.last_final && instant <= span.last + kReach && ReachLast(span, instant)
            : !span.first_final && instant >= span.first - kReach && ReachFirst(span, instant);
    if (reached) return WallTime(instant + span.shift);
  }

  const time_t native = static_cast<time_t>(instant);
  tm local{};
  if (localtime_r(&native, &local) == nullptr) return std::nullopt;
  if (local.tm_year + 1900 < 100 || local.tm_year + 1900 > 9999) return std::nullopt;
  if (const std::optional<int64_t> shift = ShiftOf(local, instant)) {
    spans_[next_] = Span{true, instant, instant, *shift, false, false};
    next_ = (next_ + 1) % spans_.size();
  }
  return SystemTimeOf(local);
}

void ZoneSpans::Clear() { spans_ = {}; }

std::optional<common::SystemTime> ZoneSpans::WallTime(int64_t wall) {
  constexpr int64_t kDay = 86400;
  const int64_t day = wall >= 0 ? wall / kDay : -((-wall - 1) / kDay) - 1;
  if (day != day_) {
    const std::optional<common::SystemTime> fields = common::UnixSecondsToSystemTime(wall);
    if (!fields) return std::nullopt;
    day_ = day;  // years 100..9999 hold whole days
    day_fields_ = *fields;
    return fields;
  }
  const int64_t second = wall - day * kDay;
  common::SystemTime fields = day_fields_;
  fields.wHour = static_cast<uint16_t>(second / 3600);
  fields.wMinute = static_cast<uint16_t>(second / 60 % 60);
  fields.wSecond = static_cast<uint16_t>(second % 60);
  return fields;
}

// Walks the span's end out to the instant; false where the shift changes before it.
bool ZoneSpans::ReachLast(Span& span, int64_t instant) {
  while (span.last < instant) {
    const int64_t step = std::min(span.last + kStep, instant);
    if (ShiftAt(step) == span.shift) {
      span.last = step;
      continue;
    }
    int64_t changed = step;  // the first instant with another shift lies in (last, changed]
    while (changed - span.last > 1) {
      const int64_t middle = span.last + (changed - span.last) / 2;
      (ShiftAt(middle) == span.shift ? span.last : changed) = middle;
    }
    span.last_final = true;
    return false;
  }
  return true;
}

bool ZoneSpans::ReachFirst(Span& span, int64_t instant) {
  while (span.first > instant) {
    const int64_t step = std::max(span.first - kStep, instant);
    if (ShiftAt(step) == span.shift) {
      span.first = step;
      continue;
    }
    int64_t changed = step;  // the last instant with another shift lies in [changed, first)
    while (span.first - changed > 1) {
      const int64_t middle = changed + (span.first - changed) / 2;
      (ShiftAt(middle) == span.shift ? span.first : changed) = middle;
    }
    span.first_final = true;
    return false;
  }
  return true;
}

}  // namespace platform
