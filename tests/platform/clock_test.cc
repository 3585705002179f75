#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/date_time.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

// The local time, as the clock gives it, of a universal time; both as DateTimeText.
std::string LocalOf(int year, int month, int day, int hour, int minute, int second) {
  const common::SystemTime universal{static_cast<uint16_t>(year),
                                     static_cast<uint16_t>(month),
                                     0,
                                     static_cast<uint16_t>(day),
                                     static_cast<uint16_t>(hour),
                                     static_cast<uint16_t>(minute),
                                     static_cast<uint16_t>(second),
                                     0};
  const std::optional<int64_t> seconds = common::SystemTimeToUnixSeconds(universal);
  if (!seconds) return "bad fields";
  const std::optional<common::SystemTime> local = NativePlatform().clock.LocalTimeOf(*seconds);
  return local ? common::FormatSystemTime(*local) : "none";
}

TEST(PosixClockTest, LocalTimeOfAnInstantFollowsTzWithSummerTime) {
  {
    ScopedEnv zone("TZ", "Europe/Berlin");
    EXPECT_EQ(LocalOf(2005, 1, 5, 19, 15, 0), "05.01.2005 20:15:00");
    EXPECT_EQ(LocalOf(2026, 7, 1, 18, 15, 0), "01.07.2026 20:15:00");
    // Both ends of summer time 2026: 29 March and 25 October at 01:00 universal time.
    EXPECT_EQ(LocalOf(2026, 3, 29, 0, 59, 59), "29.03.2026 01:59:59");
    EXPECT_EQ(LocalOf(2026, 3, 29, 1, 0, 0), "29.03.2026 03:00:00");
    EXPECT_EQ(LocalOf(2026, 10, 25, 0, 59, 59), "25.10.2026 02:59:59");
    EXPECT_EQ(LocalOf(2026, 10, 25, 1, 0, 0), "25.10.2026 02:00:00");
    EXPECT_EQ(LocalOf(2026, 12, 31, 23, 30, 0), "01.01.2027 00:30:00");
  }
  {
    // A changed TZ counts from the next conversion on.
    ScopedEnv zone("TZ", "America/New_York");
    EXPECT_EQ(LocalOf(2026, 1, 1, 3, 0, 0), "31.12.2025 22:00:00");
    EXPECT_EQ(LocalOf(2026, 7, 1, 3, 0, 0), "30.06.2026 23:00:00");
  }
  {
    ScopedEnv zone("TZ", "UTC");
    EXPECT_EQ(LocalOf(2026, 7, 1, 3, 0, 0), "01.07.2026 03:00:00");
  }
  LocalOf(1970, 1, 1, 0, 0, 0);  // leaves the clock on the process's own zone again
}

}  // namespace
}  // namespace platform
