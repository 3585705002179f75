/*
 * Expands display templates and compares the resulting text byte for byte, first from hand-built
 * field sets and then from a row in a real guide database. The hand-built cases start from one
 * evening show and change only the fields under test, so token order, rounding and missing values
 * can be checked without a file. The last test takes the other overload, which reads the columns
 * from the current record of an open query. Both routes must give the same placeholders when there
 * is no record.
 */
#include "tvguide/meters/show_template.h"

#include <gtest/gtest.h>

#include <string>

#include "common/number_text.h"
#include "tests/tvguide/guide_meter_fixture.h"

namespace tvguide {
namespace {

constexpr double kDay = 46378;  // 22.12.2026
// Times are fractions of a day, so a time of day is its minutes since midnight times this: 1215 *
// kMinute is 20:15.
constexpr double kMinute = 1.0 / 1440;

// A show of the given times as the reads of a stored row give them.
ShowFields Show(double start_date, double start_time, double end_date, double end_time) {
  // Each time goes in twice, as number text and as a number. A test that changes a time afterwards
  // has to change both, or the show contradicts itself.
  ShowFields fields;
  fields.start_time = common::NumberText(start_time);
  fields.end_time = common::NumberText(end_time);
  fields.start_date = start_date;
  fields.start_day_time = start_time;
  fields.end_date = end_date;
  fields.end_day_time = end_time;
  fields.showview = "1234";
  fields.title = "Tatort";
  fields.description = "Ein Fall";
  fields.year = "2005";
  fields.country = "D";
  fields.category = "Krimi";
  fields.credits = "Regie";
  fields.episode = "12";
  fields.subtitle = "Folge";
  fields.audio = "stereo";
  return fields;
}

// Runs from 20:15 (minute 1215) to 21:45 (minute 1305), which makes the length 90 minutes.
ShowFields Evening() { return Show(kDay, 1215 * kMinute, kDay, 1305 * kMinute); }

// Tokens match byte for byte with both brackets, so the unclosed one in the last case is plain
// text. The length token is spelled with the single byte E4.
TEST(ExpandShowTemplateTest, ReplacesEachToken) {
  struct Case {
    std::string template_text;
    std::string expected;
  } cases[] = {
      {"[Showstart] [Titel]", "20:15 Tatort"},
      {"[Titel] und [Titel]", "Tatort und Tatort"},
      {"[Showstart]-[Showende] [Showl\xE4nge] min\r\n", "20:15-21:45 90 min\r\n"},
      {"[Showview]|[Description]|[Jahr]|[Land]|[Categorie]|[Credits]|[EpisodenNr]|[Subtitel]|"
       "[Audio]",
       "1234|Ein Fall|2005|D|Krimi|Regie|12|Folge|stereo"},
      {"kein Token", "kein Token"},
      {"", ""},
      // Other case, inner spaces, unknown names and the UTF-8 form of the length token stay.
      {"[titel] [ Titel] [TITEL] [Sender] [Showl\xC3\xA4nge]",
       "[titel] [ Titel] [TITEL] [Sender] [Showl\xC3\xA4nge]"},
      {"[Titel", "[Titel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandShowTemplate(c.template_text, Evening()), c.expected) << c.template_text;
  }
}

// The title also contains its own token: an expansion that searched its own result again for the
// same token would never finish here.
TEST(ExpandShowTemplateTest, LaterTokensAreReplacedInsideEarlierValues) {
  ShowFields fields = Evening();
  fields.title = "Quiz [Land] [Showstart] [Titel]";
  // [Land] comes after [Titel] and is replaced in the title; [Showstart] and [Titel] came before.
  EXPECT_EQ(ExpandShowTemplate("[Titel]", fields), "Quiz D [Showstart] [Titel]");
}

// The dates count as well as the times. From 23:30 to 00:15 the times alone give 15 - 1410 = -1395
// minutes, and the day between adds 1440, leaving 45. With an end date of 0 the result is
// negative, 46378 days and 1395 minutes, and it is printed as it is, neither clamped nor replaced
// by a placeholder.
TEST(ExpandShowTemplateTest, LengthInWholeMinutes) {
  struct Case {
    ShowFields fields;
    std::string expected;
  } cases[] = {
      {Show(kDay, 1410 * kMinute, kDay + 1, 15 * kMinute), "45"},  // 23:30 to 00:15
      {Show(kDay, 1410 * kMinute, 0, 15 * kMinute),
       "-" + std::to_string(static_cast<int64_t>(kDay) * 1440 + 1395)},
      {Show(kDay, 1215 * kMinute, kDay, 1215 * kMinute), "0"},
      // Stored times a little off the minute still give whole minutes.
      {Show(kDay, 1215 * kMinute + 1e-9, kDay, 1260 * kMinute - 1e-9), "45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandShowTemplate("[Showl\xE4nge]", c.fields), c.expected);
  }
}

TEST(ExpandShowTemplateTest, StartTakenToTheNearestSecond) {
  ShowFields fields = Evening();
  // A tenth of a second before the minute; cutting off the seconds instead of rounding first would
  // print 20:14.
  const double almost = 1215 * kMinute - 0.1 / 86400;  // 20:14:59.9
  fields.start_time = common::NumberText(almost);
  fields.start_day_time = almost;
  EXPECT_EQ(ExpandShowTemplate("[Showstart]", fields), "20:15");
}

// A missing text value is a space and a zero, while the length is computed and has no leading
// space. That is why the expected text has two spaces before the last two zeros but one before the
// first.
TEST(ExpandShowTemplateTest, MissingRecordGivesZeroValues) {
  EXPECT_EQ(
      ExpandShowTemplate("[Showstart] [Showende] [Showl\xE4nge] [Titel] [Subtitel]|", ShowFields{}),
      "00:00 00:00 0  0  0|");
}

TEST(ExpandShowTemplateTest, ValuesInsertedAsRead) {
  ShowFields fields = Evening();
  fields.subtitle = " 0";      // no value
  fields.episode = " 12";      // a numeric column
  fields.title = "  Tatort ";  // a text column keeps its spaces
  EXPECT_EQ(ExpandShowTemplate("<[Titel]><[EpisodenNr]><[Subtitel]>", fields),
            "<  Tatort >< 12>< 0>");
}

// Halves go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. A small negative value loses
// its sign, and values beyond the 64-bit range stop at its limits.
TEST(WholeNumberTextTest, NearestInteger) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {{45, "45"},
               {44.6, "45"},
               {-0.4, "0"},
               {-1.6, "-2"},
               {0.5, "0"},
               {1.5, "2"},
               {2.5, "2"},
               {-2.5, "-2"},
               {1e30, "9223372036854775807"},
               {-1e30, "-9223372036854775808"}};
  for (const Case& c : cases) EXPECT_EQ(WholeNumberText(c.value), c.expected) << c.value;
}

// Every token against a stored programme row, through the reads by position.
using ExpandStoredShowTest = GuideMeterFixture;

// The values differ from column to column, so a read from a wrong position shows up in the text.
// OTitel is filled but appears under no token, and the subtitle, which is not set, gives its
// placeholder.
TEST_F(ExpandStoredShowTest, EachTokenReadsItsColumn) {
  AddShow(3, "22.12.2026 23:30", "23.12.2026 00:15", "Tatort",
          {{"showview", "4711"},
           {"Desc", "Ein Fall"},
           {"Date", "2005"},
           {"Land", "D"},
           {"Categorie", "Krimi"},
           {"Credits", "Regie"},
           {"episodenNr", "12"},
           {"OTitel", "Crime Scene"},
           {"Audio", "stereo"}});
  GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
  Recordset show = OpenQuery(database, "SELECT * FROM TVDaten;", kSnapshot);
  EXPECT_EQ(ExpandShowTemplate("[Showstart]|[Showende]|[Showview]|[Titel]|[Description]|[Jahr]|"
                               "[Land]|[Categorie]|[Credits]|[EpisodenNr]|[Subtitel]|"
                               "[Showl\xE4nge]|[Audio]",
                               show),
            "23:30|00:15|4711|Tatort|Ein Fall|2005|D|Krimi|Regie|12| 0|45|stereo");
  EXPECT_TRUE(show.HasCurrent());  // not moved

  // Moves past the only row. Expanding without a current record must give the same zero values as
  // default-constructed fields.
  show.MoveNext();
  EXPECT_EQ(ExpandShowTemplate("[Showstart] [Titel] [Showl\xE4nge]", show), "00:00  0 0");
}

}  // namespace
}  // namespace tvguide
