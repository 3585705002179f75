#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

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

// localtime_r alone under the present TZ, as the clock converted before it kept the zone's spans.
std::optional<common::SystemTime> LibraryLocalTimeOf(int64_t instant) {
  tzset();
  const time_t native = static_cast<time_t>(instant);
  tm local{};
  if (localtime_r(&native, &local) == nullptr) return std::nullopt;
  if (local.tm_year + 1900 < 100 || local.tm_year + 1900 > 9999) return std::nullopt;
  return common::SystemTime{static_cast<uint16_t>(local.tm_year + 1900),
                            static_cast<uint16_t>(local.tm_mon + 1),
                            static_cast<uint16_t>(local.tm_wday),
                            static_cast<uint16_t>(local.tm_mday),
                            static_cast<uint16_t>(local.tm_hour),
                            static_cast<uint16_t>(local.tm_min),
                            static_cast<uint16_t>(std::min(local.tm_sec, 59)),
                            0};
}

std::optional<int64_t> LibraryShiftAt(int64_t instant) {
  const std::optional<common::SystemTime> local = LibraryLocalTimeOf(instant);
  if (!local) return std::nullopt;
  const std::optional<int64_t> wall = common::SystemTimeToUnixSeconds(*local);
  return wall ? std::optional<int64_t>(*wall - instant) : std::nullopt;
}

std::string Shown(const std::optional<common::SystemTime>& fields) {
  return fields ? common::FormatSystemTime(*fields) + " day " + std::to_string(fields->wDayOfWeek)
                : "none";
}

// Converts the instants in turn, starting from no kept spans of the zone, each against
// localtime_r.
void ExpectInstantsAsLibrary(const char* zone, const std::vector<int64_t>& instants) {
  {
    ScopedEnv other("TZ", "UTC");
    NativePlatform().clock.LocalTimeOf(0);
  }
  ScopedEnv tz("TZ", zone);
  for (int64_t instant : instants) {
    EXPECT_EQ(Shown(NativePlatform().clock.LocalTimeOf(instant)),
              Shown(LibraryLocalTimeOf(instant)))
        << (zone ? zone : "TZ unset") << " at " << instant;
  }
}

// Instants around each change of a zone (the first second of the new offset, or the first second
// outside years 100..9999 or inside them), in orders that find each change from a span on either
// side of it before the seconds next to it are asked.
void ExpectChangesAsLibrary(const char* zone, std::vector<int64_t> changes) {
  std::optional<int64_t> shift;
  {
    ScopedEnv tz("TZ", zone);
    constexpr int64_t kFirstUniversal = -59011459200;     // 1 January 100
    constexpr int64_t kPastLastUniversal = 253402300800;  // 1 January 10000
    shift = LibraryShiftAt(kFirstUniversal + 86400);
    ASSERT_TRUE(shift);
    changes.push_back(kFirstUniversal - *shift);
    shift = LibraryShiftAt(kPastLastUniversal - 86400);
    ASSERT_TRUE(shift);
    changes.push_back(kPastLastUniversal - *shift);
    for (int64_t change : changes) {
      ASSERT_NE(LibraryShiftAt(change - 1), LibraryShiftAt(change)) << zone << " at " << change;
    }
  }
  for (int64_t change : changes) {
    const std::vector<int64_t> near = {change - 2, change - 1, change, change + 1, change + 2};
    for (int64_t from : {-86400, 86400}) {
      std::vector<int64_t> instants = {change + from, change - from};
      instants.insert(instants.end(), near.begin(), near.end());
      ExpectInstantsAsLibrary(zone, instants);
    }
    std::vector<int64_t> sweep;
    for (int64_t at = change - 86400; at <= change + 86400; at += 433) sweep.push_back(at);
    ExpectInstantsAsLibrary(zone, sweep);
    ExpectInstantsAsLibrary(zone, std::vector<int64_t>(sweep.rbegin(), sweep.rend()));
  }
}

int64_t Universal(int year, int month, int day, int hour, int minute) {
  const common::SystemTime fields{
      static_cast<uint16_t>(year), static_cast<uint16_t>(month),  0, static_cast<uint16_t>(day),
      static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
  return common::SystemTimeToUnixSeconds(fields).value_or(0);
}

TEST(PosixClockTest, LocalTimesAroundChangesAreTheLibrarys) {
  // 1947 in Berlin: summer time, then three hours ahead for seven weeks, then summer time again.
  ExpectChangesAsLibrary(
      "Europe/Berlin",
      {Universal(1947, 4, 6, 2, 0), Universal(1947, 5, 11, 1, 0), Universal(1947, 6, 29, 0, 0),
       Universal(1947, 10, 5, 1, 0), Universal(2026, 3, 29, 1, 0), Universal(2026, 10, 25, 1, 0),
       Universal(2041, 3, 31, 1, 0), Universal(2041, 10, 27, 1, 0)});
  ExpectChangesAsLibrary("America/New_York",
                         {Universal(2026, 3, 8, 7, 0), Universal(2026, 11, 1, 6, 0),
                          Universal(2041, 3, 10, 7, 0), Universal(2041, 11, 3, 6, 0)});
  ExpectChangesAsLibrary("Australia/Adelaide",
                         {Universal(2026, 4, 4, 16, 30), Universal(2026, 10, 3, 16, 30),
                          Universal(2041, 4, 6, 16, 30), Universal(2041, 10, 5, 16, 30)});
  // Summer time of two hours on the last Sunday of March: a walk between spans must not step over
  // it.
  ExpectChangesAsLibrary("XST-1XDT,M3.5.0/2,M3.5.0/5",
                         {Universal(2026, 3, 29, 1, 0), Universal(2026, 3, 29, 3, 0)});
  ExpectChangesAsLibrary("UTC", {});
  ExpectChangesAsLibrary(nullptr, {});
  LocalOf(1970, 1, 1, 0, 0, 0);
}

// A whole year of a guide's stamps, ahead and back again, in one span after another.
TEST(PosixClockTest, LocalTimesOfAYearInTurnAreTheLibrarys) {
  struct Year {
    const char* zone;
    int year;
  };
  for (const Year& year : {Year{"Europe/Berlin", 2026}, Year{"America/New_York", 2026},
                           Year{"Australia/Adelaide", 2026}, Year{"Europe/Berlin", 1947}}) {
    std::vector<int64_t> instants;
    for (int64_t at = Universal(year.year, 1, 1, 0, 0); at < Universal(year.year + 1, 1, 1, 0, 0);
         at += 1799) {
      instants.push_back(at);
    }
    const std::vector<int64_t> ahead = instants;
    instants.insert(instants.end(), ahead.rbegin(), ahead.rend());
    ExpectInstantsAsLibrary(year.zone, instants);
  }
  LocalOf(1970, 1, 1, 0, 0, 0);
}

}  // namespace
}  // namespace platform
