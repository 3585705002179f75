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
};

class Win32TicksImpl final : public common::TickCounter {
 public:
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
