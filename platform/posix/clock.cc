#include <ctime>

#include "platform/posix/posix_services.h"

namespace platform {

common::SystemTime SystemTimeOf(const tm& fields) {
  common::SystemTime time;
  time.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
  time.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
  time.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  time.wDay = static_cast<uint16_t>(fields.tm_mday);
  time.wHour = static_cast<uint16_t>(fields.tm_hour);
  time.wMinute = static_cast<uint16_t>(fields.tm_min);
  time.wSecond = static_cast<uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
  return time;
}

namespace {

class PosixClockImpl final : public common::Clock {
 public:
  common::SystemTime LocalNow() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    common::SystemTime fields = SystemTimeOf(local);
    fields.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return fields;
  }

  std::optional<common::SystemTime> LocalTimeOf(int64_t unix_seconds) override {
    tzset();  // localtime_r alone need not notice a changed TZ
    const time_t instant = static_cast<time_t>(unix_seconds);
    tm local{};
    if (localtime_r(&instant, &local) == nullptr) return std::nullopt;
    if (local.tm_year + 1900 < 100 || local.tm_year + 1900 > 9999) return std::nullopt;
    return SystemTimeOf(local);
  }
};

class PosixTicksImpl final : public common::TickCounter {
 public:
  uint64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  }
};

}  // namespace

common::Clock& PosixClock() {
  static PosixClockImpl clock;
  return clock;
}

common::TickCounter& NativeTicks() { return PosixTicks(); }

common::TickCounter& PosixTicks() {
  static PosixTicksImpl ticks;
  return ticks;
}

}  // namespace platform
