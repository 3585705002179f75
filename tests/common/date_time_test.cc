/*
 * Checks the conversions between date texts, day numbers held in a double, calendar fields and
 * Unix seconds. A day number counts days from 30 December 1899, with the time of day as its
 * fraction. Parsing takes a clock because an empty text means the present moment, so tests that
 * depend on it set a fake clock first. The accepted years run from 100 to 9999, and the last test
 * walks through every day of them.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/fake/fake_platform.h"

namespace common {
namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr double k2015 = 0.84375;  // 20:15 as a share of a day

// Day of week and milliseconds are not set here, so tests that compare whole structures must deal
// with the day of week themselves.
SystemTime Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SystemTime fields;
  fields.wYear = static_cast<uint16_t>(year);
  fields.wMonth = static_cast<uint16_t>(month);
  fields.wDay = static_cast<uint16_t>(day);
  fields.wHour = static_cast<uint16_t>(hour);
  fields.wMinute = static_cast<uint16_t>(minute);
  fields.wSecond = static_cast<uint16_t>(second);
  return fields;
}

TEST(DateTimeTest, ParsesByShape) {
  platform::FakeClock clock;
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"24.12.2004", 38345},
      {"24.12.2004 20:15", 38345 + k2015},
      {"5.1.2005 20:15", 38357 + k2015},
      {"05.01.2005 20:15:00", 38357 + k2015},
      {"05.01.2005 20:15:30", 38357 + k2015 + 30 * kSecond},
      {"30.12.1899", 0},
      {"1.1.1900", 2},
      {"1.3.1900", 61},
      {"29.2.2004", 38046},
      {"29.2.2000 12:00", 36585.5},
      {"1.1.100", -657434},
      {"31.12.9999 23:59:59", 2958465 + 86399 * kSecond},
      // The empty field between two spaces takes the hour's place.
      {"24.12.2004  20:15", 38345 + 20.0 / 1440},
      // Field values are leading numbers, halves to the even neighbour.
      {"24x.12.2004 20h:15m", 38345 + k2015},
      {"1.1.2005 25e-1:35e-1", 38353 + 2.0 / 24 + 4.0 / 1440},
      // One dot is unreadable.
      {"24.12 20:15", 0},
      {"24.12", 0},
      // Shapes that leave no date, and fields out of range, are refused.
      {"20:15", 0},
      {"20:15:30", 0},
      {"2005", 0},
      {"   ", 0},
      {"1.1.2005 1:2:3:4", 0},
      {"29.2.2005", 0},
      {"29.2.1900", 0},
      {"31.4.2005", 0},
      {"0.1.2005", 0},
      {"1.0.2005", 0},
      {"1.13.2005", 0},
      {"1.1.2005 24:00", 0},
      {"1.1.2005 23:60", 0},
      {"1.1.2005 23:59:60", 0},
      {"1.1.99", 0},
      {"1.1.10000", 0},
      {"-1.1.2005", 0},
      {"1.1.70000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // One second is about 1.2e-5 of a day, so this tolerance still catches an error far below a
    // second.
    EXPECT_NEAR(ParseDateTime(c.text, clock), c.expected, 1e-9);
  }
}

TEST(DateTimeTest, EmptyTextIsNow) {
  platform::FakeClock clock;
  // The 999 milliseconds must be dropped, not rounded up: the text below ends in second 15.
  clock.Set(SystemTime{2026, 12, 2, 22, 20, 30, 15, 999});
  EXPECT_EQ(NowText(clock), "22.12.2026 20:30:15");
  EXPECT_EQ(ParseDateTime("", clock), ParseDateTime(NowText(clock), clock));
  EXPECT_NEAR(ParseDateTime("", clock), 46378 + (20 * 3600 + 30 * 60 + 15) * kSecond, 1e-9);
  EXPECT_EQ(DayOf("", clock), 22);
  EXPECT_EQ(MonthOf("", clock), 12);
  EXPECT_EQ(YearOf("", clock), 2026);
  EXPECT_EQ(DayOf("05.01.2005", clock), 5);
  // An unreadable text gives the fields of day 0.
  EXPECT_EQ(DayOf("24.12 20:15", clock), 30);
  EXPECT_EQ(MonthOf("24.12 20:15", clock), 12);
  EXPECT_EQ(YearOf("24.12 20:15", clock), 1899);
  // The moment without the text: the same value for any clock fields, refused ones included.
  for (const SystemTime& now :
       {SystemTime{2026, 12, 2, 22, 20, 30, 15, 999}, SystemTime{100, 1, 5, 1, 0, 0, 0, 0},
        SystemTime{9999, 12, 5, 31, 23, 59, 59, 0}, SystemTime{1899, 12, 6, 29, 6, 0, 0, 0},
        SystemTime{2024, 2, 4, 29, 0, 0, 1, 0}, SystemTime{2025, 2, 5, 29, 0, 0, 0, 0},
        SystemTime{99, 1, 0, 1, 0, 0, 0, 0}, SystemTime{10000, 1, 0, 1, 0, 0, 0, 0},
        SystemTime{2026, 13, 0, 1, 0, 0, 0, 0}, SystemTime{2026, 1, 0, 1, 24, 0, 0, 0},
        SystemTime{65535, 65535, 0, 65535, 65535, 65535, 65535, 65535}}) {
    clock.Set(now);
    // Compared exactly, without a tolerance, so NowMoment has to do the same arithmetic as the
    // parser. Fields the parser refuses, such as hour 24 or year 99, must lead to the same value
    // on both ways.
    EXPECT_EQ(NowMoment(clock), ParseDateTime(NowText(clock), clock)) << NowText(clock);
  }
}

TEST(DateTimeTest, Formats) {
  EXPECT_EQ(FormatDateTime(0), "30.12.1899 00:00:00");
  EXPECT_EQ(FormatDateTime(38357 + k2015), "05.01.2005 20:15:00");
  // In a negative value the whole part counts days backwards, but the fraction still runs forward
  // within the day. So -1.25 is day -1, 29 December, plus a quarter of a day, 06:00.
  EXPECT_EQ(FormatDateTime(-1.25), "29.12.1899 06:00:00");
  // Rounded to the whole second before splitting, across midnight too.
  EXPECT_EQ(FormatHourMinute(38345 + k2015 - 0.1 * kSecond), "20:15");
  EXPECT_EQ(FormatHourMinute(38346 - 0.1 * kSecond), "00:00");
  EXPECT_EQ(FormatDateTime(38346 - 0.1 * kSecond), "25.12.2004 00:00:00");
  // 0.6 seconds before 20:15:00 is 20:14:59.4, which rounds down to second 59. The cases above lie
  // only 0.1 seconds before the full minute and round up.
  EXPECT_EQ(FormatDateTime(38345 + k2015 - 0.6 * kSecond), "24.12.2004 20:14:59");
  // Fields are written as they are.
  EXPECT_EQ(FormatSystemTime(SystemTime{}), "00.00.0000 00:00:00");
  EXPECT_EQ(FormatSystemTime(Fields(12345, 1, 2, 3, 4, 5)), "02.01.12345 03:04:05");
  EXPECT_EQ(FormatSystemTime(Fields(999, 13, 40, 25, 61, 99)), "40.13.0999 25:61:99");
  // Values no calendar field can hold give all-zero fields.
  EXPECT_EQ(OleDateToSystemTime(std::numeric_limits<double>::quiet_NaN()), SystemTime{});
  EXPECT_EQ(OleDateToSystemTime(1e300), SystemTime{});
  EXPECT_EQ(OleDateToSystemTime(-1e7), SystemTime{});
}

TEST(DateTimeTest, ConvertsFieldsBothWays) {
  EXPECT_EQ(OleDateToSystemTime(38345 + k2015), (SystemTime{2004, 12, 5, 24, 20, 15, 0, 0}));
  EXPECT_EQ(OleDateToSystemTime(0).wDayOfWeek, 6);  // 30 December 1899 was a Saturday
  // Exact equality works here because 0.84375 is 27/32, which a double holds without rounding.
  EXPECT_EQ(SystemTimeToOleDate(Fields(2004, 12, 24, 20, 15)), 38345 + k2015);
  // Day of week and milliseconds are not read.
  SystemTime noisy = Fields(2004, 12, 24);
  noisy.wDayOfWeek = 3;
  noisy.wMilliseconds = 999;
  EXPECT_EQ(SystemTimeToOleDate(noisy), 38345);
  // Refused fields give no value at all, unlike the parser's 0, so callers can tell them from day
  // 0.
  EXPECT_EQ(SystemTimeToOleDate(Fields(2004, 12, 24, 0, 0, 60)), std::nullopt);
  EXPECT_EQ(SystemTimeToOleDate(Fields(0, 0, 0)), std::nullopt);
}

TEST(DateTimeTest, UniversalSecondsBothWays) {
  const struct {
    SystemTime fields;
    int64_t seconds;
  } cases[] = {
      {Fields(1970, 1, 1), 0},
      {Fields(2005, 1, 5, 19, 15), 1104952500},
      {Fields(1969, 12, 31, 23, 59, 59), -1},
      {Fields(2024, 2, 29, 12), 1709208000},
      {Fields(100, 1, 1), -59011459200},
      {Fields(9999, 12, 31, 23, 59, 59), 253402300799},
  };
  // Example: 5 January 2005 is 12788 days after 1 January 1970, and 19:15 is 69300 seconds, so
  // 12788 * 86400 + 69300 = 1104952500.
  for (const auto& c : cases) {
    EXPECT_EQ(SystemTimeToUnixSeconds(c.fields), c.seconds) << c.seconds;
    std::optional<SystemTime> back = UnixSecondsToSystemTime(c.seconds);
    ASSERT_TRUE(back.has_value()) << c.seconds;
    // The table leaves the day of week unset, so the expected one comes from the day number
    // conversion. It is then cleared so that the remaining fields can be compared as a whole.
    EXPECT_EQ(back->wDayOfWeek, OleDateToSystemTime(*SystemTimeToOleDate(c.fields)).wDayOfWeek);
    back->wDayOfWeek = 0;
    EXPECT_EQ(*back, c.fields) << c.seconds;
  }
  EXPECT_EQ(SystemTimeToUnixSeconds(Fields(2005, 2, 29)), std::nullopt);
  EXPECT_EQ(SystemTimeToUnixSeconds(Fields(2005, 1, 5, 24)), std::nullopt);
  // One second before the first and one after the last moment of the table above, the ends of the
  // accepted years.
  EXPECT_EQ(UnixSecondsToSystemTime(-59011459201), std::nullopt);
  EXPECT_EQ(UnixSecondsToSystemTime(253402300800), std::nullopt);
}

// Every day from 1 January 100 to 31 December 9999, each at a different time of day: formatting
// the parsed text gives the text back, and consecutive days lie exactly one day apart.
TEST(DateTimeTest, RoundTripsEveryDay) {
  platform::FakeClock clock;
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // One less than -657434, the number of 1.1.100, so that the first day also passes the check for
  // consecutive days.
  double previous_day = -657435;
  int64_t n = 0;
  int failures = 0;
  for (int year = 100; year <= 9999 && failures < 5; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      const int days = month_days[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day, ++n) {
        // 7919 has no common factor with 86400, so any 86400 consecutive days use every second of
        // the day once. The product outgrows 32 bits, which is why n has 64.
        const int second_of_day = static_cast<int>((n * 7919) % 86400);
        const std::string text = FormatSystemTime(Fields(
            year, month, day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60));
        const double value = ParseDateTime(text, clock);
        // Below zero the time of day pushes the value away from zero, so the day is found by
        // rounding up: -1.25 belongs to day -1, where floor would give -2.
        const double whole_day = value < 0 ? std::ceil(value) : std::floor(value);
        if (FormatDateTime(value) != text || whole_day != previous_day + 1) {
          ADD_FAILURE() << text << " -> " << value << " -> " << FormatDateTime(value);
          ++failures;
        }
        previous_day = whole_day;
      }
    }
  }
  // Also fails if the walk stopped early after too many failures.
  EXPECT_EQ(previous_day, 2958465);
}

}  // namespace
}  // namespace common
