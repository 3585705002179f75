// The local time of an instant by arithmetic within the zone's spans of one fixed offset.
#ifndef PLATFORM_POSIX_ZONE_SPANS_H_
#define PLATFORM_POSIX_ZONE_SPANS_H_

#include <array>
#include <cstdint>
#include <optional>

#include "common/clock.h"

namespace platform {

// localtime_r takes the C library's lock and searches the zone's changes for every instant, and a
// guide's import converts two for every programme. Its instants fall in a few spans of one offset
// each, so the last few spans are kept, found with localtime_r and walked out to the instants
// asked: within a span the local time is the universal time plus the span's offset. Not
// thread-safe; the caller holds its lock, and clears the spans whenever the zone is read again.
class ZoneSpans {
 public:
  // As localtime_r under the zone read last: nullopt where it fails or outside years 100..9999.
  std::optional<common::SystemTime> LocalTimeOf(int64_t instant);
  void Clear();

 private:
  struct Span {
    bool used = false;
    int64_t first = 0;  // first and last instant known to have `shift`
    int64_t last = 0;
    int64_t shift = 0;         // local wall seconds minus universal seconds
    bool first_final = false;  // the instant before `first` has another shift
    bool last_final = false;
  };

  bool ReachLast(Span& span, int64_t instant);
  bool ReachFirst(Span& span, int64_t instant);
  // The fields of local wall seconds since 1970.
  std::optional<common::SystemTime> WallTime(int64_t wall);

  std::array<Span, 4> spans_;
  size_t next_ = 0;  // the span replaced next
  // The local date given last, as a guide's stamps come a day's programmes at a time.
  int64_t day_ = INT64_MIN;
  common::SystemTime day_fields_;
};

}  // namespace platform

#endif  // PLATFORM_POSIX_ZONE_SPANS_H_
