// The clocks the date-time library and the meters read. Implementations live in platform/.
#ifndef COMMON_CLOCK_H_
#define COMMON_CLOCK_H_

#include <cstdint>
#include <optional>

namespace common {

// Calendar fields in the layout of the platform's SYSTEMTIME: eight unsigned 16-bit fields.
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;      // 1-12
  uint16_t wDayOfWeek = 0;  // 0 = Sunday
  uint16_t wDay = 0;        // 1-31
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};
static_assert(sizeof(SystemTime) == 16);

// Local wall time under the environment's TZ.
class Clock {
 public:
  virtual ~Clock() = default;
  // One reading of the local clock; date and time always belong together.
  virtual SystemTime LocalNow() = 0;
  // The local wall time, under the same zone, of an instant given in seconds since 1 January 1970
  // universal time (summer time included); nullopt when the zone cannot tell.
  virtual std::optional<SystemTime> LocalTimeOf(int64_t unix_seconds) = 0;
  // The present instant in seconds since 1970 universal time, where the clock can tell: in the
  // hour that repeats when summer time ends, the wall time alone names two instants.
  virtual std::optional<int64_t> UnixNow() { return std::nullopt; }
};

// The millisecond tick counter: monotonic, 64-bit, arbitrary origin.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual uint64_t NowMs() = 0;
};

}  // namespace common

#endif  // COMMON_CLOCK_H_
