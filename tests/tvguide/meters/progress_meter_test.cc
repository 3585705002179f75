/*
 * Checks the figures for a running show on two levels. ProgressFigure is called directly with
 * start, end and current time as day counts; ShowInProgress runs against a guide database and a
 * fake clock and gives the meter's text. Kind 1014 is minutes since the start, 1015 minutes left,
 * 1016 percent elapsed and 1017 percent left. The fixture tests also cover when a show already
 * found is used again: this depends on the slot's ShowEnd and the plugin's LastHostAnswer.
 */
#include "tvguide/meters/progress_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/tvguide/guide_meter_fixture.h"
#include "tvguide/meters/show_template.h"

namespace tvguide {
namespace {

constexpr double kDay = 46378;  // 22.12.2026
constexpr double kSecond = 1.0 / 86400;

// Day count whose fraction is the time of day, so times can be subtracted directly and 30 added
// for 30 days.
double At(int hour, int minute, int second) {
  return kDay + (hour * 3600 + minute * 60 + second) * kSecond;
}

TEST(ProgressFigureTest, DisplayKinds) {
  const double start = At(20, 15, 0);
  const double end = At(21, 45, 0);
  struct Case {
    int32_t kind;
    double now;
    double expected;
  } cases[] = {
      // 15.3 minutes in, 74.7 left, 17.04 percent.
      {1014, At(20, 30, 20), 15},
      {1015, At(20, 30, 20), 74.6666},
      {1016, At(20, 30, 20), 17},
      {1017, At(20, 30, 20), 83},
      {1014, At(20, 15, 30), 0},
      {1016, At(20, 15, 30), 0},
      {1015, At(21, 44, 0), 1},
      // Whole minutes and percents stay whole despite the rounding of day counts.
      {1014, At(21, 0, 0), 45},
      {1016, At(21, 0, 0), 50},
      {1016, At(20, 41, 6), 29},
      {1017, At(20, 41, 6), 71},
      // Before the start: floored minutes, percent cut towards zero.
      {1014, At(20, 14, 30), -1},
      {1016, At(20, 14, 30), 0},
      {1017, At(20, 14, 30), 100},
      {1016, At(19, 15, 0), -66},
      {1017, At(19, 15, 0), 166},
      // After the end.
      {1016, At(22, 0, 0), 116},
      {1017, At(22, 0, 0), -16},
  };
  // 1015 keeps its fraction here, 74.6666 for 74 minutes 40 seconds, hence the tolerance. 1017 is
  // 100 less the cut percent: an hour early, -60 of 90 minutes is cut to -66, which leaves 166.
  for (const Case& c : cases) {
    const auto figure = ProgressFigure(c.kind, start, end, c.now);
    ASSERT_TRUE(figure.has_value()) << c.kind;
    EXPECT_NEAR(*figure, c.expected, 0.001) << c.kind << " at " << c.now;
  }
}

// An end equal to the start or before it leaves no length to divide by. Percent left is then 0
// too, not 100.
TEST(ProgressFigureTest, EmptyShowGivesZeroPercent) {
  const double moment = At(20, 15, 0);
  for (double now : {moment - 0.1, moment, moment + 0.1}) {
    EXPECT_EQ(ProgressFigure(1016, moment, moment, now), 0);
    EXPECT_EQ(ProgressFigure(1017, moment, moment, now), 0);
    EXPECT_EQ(ProgressFigure(1016, moment, moment - 1, now), 0);
  }
}

TEST(ProgressFigureTest, PercentHeldInSixteenBits) {
  // A one-minute show starting a month ahead: far below -32768 percent.
  const double start = At(20, 15, 0) + 30;
  const double end = start + 60 * kSecond;
  // 30 days are 43200 minutes, so a one-minute show stands at -4320000 percent. Both kinds stop at
  // the limits of a signed 16-bit number; percent left is not worked out from the limited value,
  // which would give 32868.
  EXPECT_EQ(ProgressFigure(1016, start, end, At(20, 15, 0)), -32768);
  EXPECT_EQ(ProgressFigure(1017, start, end, At(20, 15, 0)), 32767);
}

TEST(ProgressFigureTest, OtherKindsGiveNothing) {
  for (int32_t kind : {0, 1013, 1018, -1014}) {
    EXPECT_FALSE(ProgressFigure(kind, At(20, 15, 0), At(21, 45, 0), At(20, 30, 0)).has_value());
  }
}

// Sender 7 has two shows back to back, a gap from 21:45 to 22:00, and a show that crosses
// midnight. Sender 6 has only a show that starts and ends at the same moment.
class ShowInProgressTest : public GuideMeterFixture {
 protected:
  ShowInProgressTest() {
    AddShow(7, "22.12.2026 19:30", "22.12.2026 20:15", "Nachrichten");
    AddShow(7, "22.12.2026 20:15", "22.12.2026 21:45", "Tatort");
    AddShow(7, "22.12.2026 22:00", "22.12.2026 23:30", "Sport");  // after a gap
    AddShow(7, "22.12.2026 23:30", "23.12.2026 00:15", "Film");
    AddShow(6, "23.12.2026 01:00", "23.12.2026 01:00", "Pause");  // no length
    slot().Sender = 7;
    slot().TP = 0;  // plays no part here
  }

  // Hides the file's own At within the fixture: it sets the kind and a December 2026 clock, then
  // runs the meter. Returning a string keeps the text of this call apart from later ones.
  std::string At(int32_t kind, int day, int hour, int minute, int second) {
    slot().LZRZ = kind;
    fake().clock.Set(2026, 12, day, hour, minute, second);
    return ShowInProgress(plugin(), meter());
  }
};

TEST_F(ShowInProgressTest, FiguresOfTheRunningShow) {
  struct Case {
    int32_t kind;
    int day, hour, minute, second;
    const char* expected;
  } cases[] = {
      {1014, 22, 20, 30, 20, "15"},
      {1015, 22, 20, 30, 20, "75"},
      {1016, 22, 20, 30, 20, "17"},
      {1017, 22, 20, 30, 20, "83"},
      {1014, 22, 20, 15, 30, "0"},
      {1016, 22, 20, 15, 30, "0"},
      {1015, 22, 21, 44, 0, "1"},
      // Between shows the next one counts: before its start, below zero.
      {1014, 22, 21, 59, 30, "-1"},
      {1016, 22, 21, 59, 30, "0"},
      {1015, 22, 21, 50, 0, "100"},
      {1017, 22, 21, 50, 0, "111"},
      // Across midnight.
      {1014, 23, 0, 5, 0, "35"},
      {1015, 23, 0, 5, 0, "10"},
      {1016, 23, 0, 5, 0, "77"},
      {1017, 23, 0, 5, 0, "23"},
  };
  // The texts are whole numbers: 74.67 minutes left read "75", while 1014 is floored. At 21:50 the
  // 22:00 show is 10 of 90 minutes away, -11 percent when cut, so 1017 gives "111".
  for (const Case& c : cases) {
    // Zero counts as an end already passed, so each case looks its show up instead of using the
    // one found for the case before.
    slot().ShowEnd = 0;
    EXPECT_EQ(At(c.kind, c.day, c.hour, c.minute, c.second), c.expected)
        << c.kind << " at " << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST_F(ShowInProgressTest, ShowWithoutLengthGivesZeroPercent) {
  slot().Sender = 6;
  for (int32_t kind : {1016, 1017}) {
    EXPECT_EQ(At(kind, 23, 0, 30, 0), "0");
  }
  EXPECT_EQ(ShowStart(), ShowEnd());
}

TEST_F(ShowInProgressTest, CachedShowGivesFreshFiguresWithoutTheDatabase) {
  // With a last answer of 1, the show found is kept until its end.
  plugin().LastHostAnswer = 1;
  EXPECT_EQ(At(1014, 22, 20, 30, 20), "15");
  // Counted after the first call, which had to open the database to find the show.
  const int64_t opens = Opens();
  EXPECT_EQ(At(1014, 22, 20, 31, 20), "16");
  EXPECT_EQ(At(1015, 22, 20, 31, 20), "74");
  EXPECT_EQ(Opens(), opens);
  // At the end of the cached show it looks again.
  EXPECT_EQ(At(1015, 22, 21, 45, 0), "105");
  // 21:45 is the exact end of the cached show, and the end no longer belongs to it. One new lookup
  // finds the 22:00 show, with 105 minutes left until 23:30.
  EXPECT_EQ(Opens(), opens + 1);
  EXPECT_EQ(ShowStart(), Moment("22.12.2026 22:00"));
  // The meter never asks the host itself.
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_EQ(plugin().LastHostAnswer, 1);
}

TEST_F(ShowInProgressTest, LooksUpOnEveryCallUnlessTheHostAnsweredOne) {
  plugin().LastHostAnswer = 0;
  At(1014, 22, 20, 30, 20);
  const int64_t opens = Opens();
  At(1014, 22, 20, 31, 20);
  // The show found first still runs at 20:31:20, so only the host answer of 0 causes this second
  // lookup.
  EXPECT_EQ(Opens(), opens + 1);
  // No guide database object outlives the call.
  EXPECT_EQ(GuideDatabaseLiveCountForTesting(), 0);
}

TEST_F(ShowInProgressTest, OtherKindsLeaveTheTextButLookUp) {
  EXPECT_EQ(At(0, 22, 20, 30, 20), "");
  // The end is stored although the kind yields no text.
  EXPECT_EQ(ShowEnd(), Moment("22.12.2026 21:45"));
  CopyToField(slot().OutputText, "alt");
  EXPECT_EQ(At(1013, 22, 20, 30, 20), "alt");
  EXPECT_EQ(At(1018, 22, 20, 30, 20), "alt");
}

TEST_F(ShowInProgressTest, NoShowCountsFromDayZero) {
  slot().Sender = 99;
  // Without a show, start and end are both zero, so the percents take the path of a show without
  // length.
  EXPECT_EQ(At(1016, 22, 20, 30, 20), "0");
  EXPECT_EQ(At(1017, 22, 20, 30, 20), "0");
  EXPECT_EQ(ShowEnd(), 0);
  // 46378 days after day zero (30.12.1899), plus 20:30:20: 66785550 and a third minutes.
  EXPECT_EQ(At(1014, 22, 20, 30, 20), "66785550");
  EXPECT_EQ(At(1015, 22, 20, 30, 20), "-66785550");
  // A sender without shows is no error to report to the user.
  EXPECT_TRUE(fake().message_boxes.shown().empty());
}

// The clock-change nights of Berlin and Auckland are ordinary wall-clock nights here.
TEST_F(ShowInProgressTest, NightOfAClockChange) {
  AddShow(5, "29.03.2026 01:30", "29.03.2026 03:30", "Nacht");
  AddShow(5, "05.04.2026 01:30", "05.04.2026 03:30", "Nacht");
  slot().Sender = 5;
  for (int month : {3, 4}) {
    const int day = month == 3 ? 29 : 5;
    slot().LZRZ = 1014;
    slot().ShowEnd = 0;
    // On these dates 02:30 is skipped in Berlin and comes twice in Auckland. Plain wall-clock
    // arithmetic still puts it 60 minutes into a show of 120, hence "60" and "50".
    fake().clock.Set(2026, month, day, 2, 30, 0);
    EXPECT_STREQ(ShowInProgress(plugin(), meter()), "60") << month;
    slot().LZRZ = 1016;
    EXPECT_STREQ(ShowInProgress(plugin(), meter()), "50") << month;
  }
}

}  // namespace
}  // namespace tvguide
