/*
 * Supplies local wall-clock time and a millisecond tick count from the system, each through one
 * shared object that is built on first use and lives until the program ends.
 */
#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

class Win32ClockImpl final : public common::Clock {
 public:
  common::SystemTime LocalNow() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
            now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
  }

  std::optional<common::SystemTime> LocalTimeOf(int64_t unix_seconds) override {
    // FILETIME counts 100 ns from 1601; before that it cannot go.
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // Checked before the sum below, which therefore cannot go negative or overflow. At the upper
    // bound, about 1.11e12 seconds times 10^7 gives 1.11e19 ticks, still under 2^64.
    if (unix_seconds < -kSecondsFrom1601To1970 || unix_seconds > (int64_t{1} << 40)) {
      return std::nullopt;
    }
    // Unix time 0 becomes 116444736000000000 ticks, which FILETIME takes as two 32-bit halves.
    const uint64_t ticks = static_cast<uint64_t>(unix_seconds + kSecondsFrom1601To1970) * 10000000u;
    FILETIME file_time{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&file_time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      return std::nullopt;
    }
    return common::SystemTime{local.wYear, local.wMonth,  local.wDayOfWeek, local.wDay,
                              local.wHour, local.wMinute, local.wSecond,    local.wMilliseconds};
  }
};

class Win32TicksImpl final : public common::TickCounter {
 public:
  // Counts from system start, so setting the clock does not shift it.
  uint64_t NowMs() override { return GetTickCount64(); }
};

}  // namespace

common::Clock& Win32Clock() {
  static Win32ClockImpl clock;
  return clock;
}

common::TickCounter& Win32Ticks() {
  static Win32TicksImpl ticks;
  return ticks;
}

}  // namespace platform
