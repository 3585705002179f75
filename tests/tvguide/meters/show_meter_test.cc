#include "tvguide/meters/show_meter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "tests/tvguide/guide_meter_fixture.h"

namespace tvguide {
namespace {

TEST(QueriedMomentTest, AtMostFifteenSignificantDigits) {
  EXPECT_EQ(QueriedMoment(46378.854398148), 46378.854398148);
  EXPECT_EQ(QueriedMoment(46378.12345678901234), 46378.123456789);
}

TEST(MentionsFavouriteTest, FoldsOnlyAToZ) {
  struct Case {
    const char* text;
    const char* word;
    bool found;
  } cases[] = {
      {"20:15 TATORT", "tatort", true},
      {"20:15 tatort", "TaTort", true},
      {"K\xC4SE am Abend", "k\xC4se", true},   // only the ASCII letters differ in case
      {"K\xC4SE am Abend", "k\xE4se", false},  // a-umlaut does not match A-umlaut
      {"Sport", "Sportschau", false},
      {"Sport", "", true},  // the empty word is found in any text...
      {"", "", false},      // ...but not in the empty text
      {"", "x", false},
      {"[Land]", "[land]", true},
      {"a{b", "A[B", false},  // '{' and '[' are not case pairs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MentionsFavourite(c.text, c.word), c.found) << c.text << " / " << c.word;
  }
}

// Channel 7 on 22.12.2026 and the night after; channel 8 runs beside it.
class GetSendungTest : public GuideMeterFixture {
 protected:
  GetSendungTest() {
    AddShow(7, "22.12.2026 19:30", "22.12.2026 20:15", "Nachrichten");
    AddShow(7, "22.12.2026 21:45", "22.12.2026 22:30", "Tagesthemen");  // stored out of order
    AddShow(7, "22.12.2026 20:15", "22.12.2026 21:45", "Tatort");
    AddShow(7, "22.12.2026 22:30", "22.12.2026 23:15", "Sport");
    AddShow(7, "22.12.2026 23:30", "23.12.2026 00:15", "Film");
    AddShow(7, "23.12.2026 20:15", "23.12.2026 21:00", "Krimi");
    AddShow(8, "22.12.2026 20:00", "22.12.2026 22:00", "Anderes");
    AddTemplate("Abend", "[Showstart] [Titel];");
    AddTemplate("Lang", "[Titel] [Showstart]-[Showende] ([Showl\xE4nge])|");
    AddConfig(20001, "/guide/");
    AddConfig(20006, "*");
    slot().Sender = 7;
    slot().TP = 1003;
    slot().v = 1;
    slot().b = 1;
    CopyToField(slot().Template, "Abend");
  }

  std::string Call() { return GetSendung(plugin(), meter()); }
};

TEST_F(GetSendungTest, ListsTheChosenRangeInOrderOfStart) {
  struct Case {
    int32_t v;
    int32_t b;
    const char* expected;
  } cases[] = {
      {1, 1, "20:15 Tatort;"},
      {2, 3, "21:45 Tagesthemen;22:30 Sport;"},
      {1, 4, "20:15 Tatort;21:45 Tagesthemen;22:30 Sport;23:30 Film;"},
      {0, 1, "20:15 Tatort;21:45 Tagesthemen;"},  // positions 0 and 1 both start at the first
      // Positions past the last show expand a missing record.
      {5, 7, "20:15 Krimi;00:00  0;00:00  0;"},
  };
  for (const Case& c : cases) {
    slot().v = c.v;
    slot().b = c.b;
    slot().ShowEnd = 0;
    EXPECT_EQ(Call(), c.expected) << c.v << ".." << c.b;
    EXPECT_EQ(ShowStart(), Moment("22.12.2026 20:15"));
    EXPECT_EQ(ShowEnd(), Moment("22.12.2026 21:45"));
  }
}

// A meter called every second looks up again while the host does not answer 1: the moment is a
// value of the statement, so a call in a new second prepares no more than one in the same second
// (none where the connection and its statements are kept, as on Linux).
TEST_F(GetSendungTest, CallsSecondsApartPrepareNoNewStatement) {
  fake().host.Answer(kHostStateQueryMessage, 2);
  auto prepared_by_call = [&] {
    const int64_t before = StatementPrepareCountForTesting();
    EXPECT_EQ(Call(), "20:15 Tatort;");
    return StatementPrepareCountForTesting() - before;
  };
  for (const int32_t kind : {1003, 1004}) {
    slot().TP = kind;
    fake().clock.Set(2026, 12, 22, 20, 30, 20);
    Call();
    const int64_t same_second = prepared_by_call();
    for (int second = 21; second < 25; ++second) {
      fake().clock.Set(2026, 12, 22, 20, 30, second);
      EXPECT_EQ(prepared_by_call(), same_second) << kind << " " << second;
    }
  }
}

// Runs sql on a connection of its own, as another host's plug-in or a tool would.
bool WriteOnAnotherConnection(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == 0;
  const bool ran = opened && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ran;
}

#ifndef _WIN32
bool WriteInAnotherProcess(const std::string& path, const char* sql) {
  const pid_t child = fork();
  if (child == 0) _exit(WriteOnAnotherConnection(path, sql) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
#endif

// The meter keeps the rows it reads on every call while the file is unchanged; what another
// connection or process writes shows at the next call: a changed template, a new favourite, a
// new import.
TEST_F(GetSendungTest, NextCallSeesWhatAnotherWriterChanged) {
  fake().host.Answer(kHostStateQueryMessage, 2);
  struct Step {
    const char* sql;
    const char* expected;
  } steps[] = {
      {"UPDATE Template SET TemplateValue = '[Titel]!' WHERE Template = 'Abend'", "Tatort!"},
      {"INSERT INTO Favorit (Fav) VALUES ('ator')", "Tatort!*"},
      {"DELETE FROM Favorit", "Tatort!"},
      // The import replaces the channel's shows.
      {"DELETE FROM TVDaten WHERE ID = 7; UPDATE TVDaten SET ID = 7 WHERE ID = 8", "Anderes!"},
      {"UPDATE Template SET TemplateValue = '[Showstart] [Titel];' WHERE Template = 'Abend'",
       "20:00 Anderes;"},
  };
  const std::string& path = plugin().DatabasePath;
  EXPECT_EQ(Call(), "20:15 Tatort;");
  EXPECT_EQ(Call(), "20:15 Tatort;");
  for (size_t i = 0; i < std::size(steps); ++i) {
#ifndef _WIN32
    const bool written = i % 2 == 0 ? WriteOnAnotherConnection(path, steps[i].sql)
                                    : WriteInAnotherProcess(path, steps[i].sql);
#else
    const bool written = WriteOnAnotherConnection(path, steps[i].sql);
#endif
    ASSERT_TRUE(written) << steps[i].sql;
    EXPECT_EQ(Call(), steps[i].expected) << steps[i].sql;
    EXPECT_EQ(Call(), steps[i].expected) << steps[i].sql;
  }
}

// Calls on an unchanged file list the shows of their own moment: a listed show that ends before
// the first one drops out, shows that ended come back when the clock is put back, changed
// settings show at once.
TEST_F(GetSendungTest, EveryLookupListsTheShowsOfItsMoment) {
  fake().host.Answer(kHostStateQueryMessage, 2);
  AddShow(9, "22.12.2026 20:00", "22.12.2026 23:00", "Lang");
  AddShow(9, "22.12.2026 20:30", "22.12.2026 21:00", "Kurz");  // ends before the first
  AddShow(9, "22.12.2026 21:00", "22.12.2026 22:00", "Danach");
  slot().Sender = 9;
  struct Step {
    int minute_of_day;
    const char* template_name;
    const char* first_two;  // v 1, b 2
    const char* second;     // v 2, b 2
  } steps[] = {
      {20 * 60 + 40, "Abend", "20:00 Lang;20:30 Kurz;", "20:30 Kurz;"},
      {20 * 60 + 59, "Abend", "20:00 Lang;20:30 Kurz;", "20:30 Kurz;"},
      {21 * 60, "Abend", "20:00 Lang;21:00 Danach;", "21:00 Danach;"},
      {20 * 60 + 40, "Abend", "20:00 Lang;20:30 Kurz;", "20:30 Kurz;"},  // the clock put back
      {21 * 60 + 30, "Abend", "20:00 Lang;21:00 Danach;", "21:00 Danach;"},
      {21 * 60 + 31, "Lang", "Lang 20:00-23:00 (180)|Danach 21:00-22:00 (60)|",
       "Danach 21:00-22:00 (60)|"},
      {22 * 60, "Lang", "Lang 20:00-23:00 (180)| 0 00:00-00:00 (0)|", " 0 00:00-00:00 (0)|"},
  };
  for (const int32_t v : {1, 2}) {
    slot().v = v;
    slot().b = 2;
    for (const Step& step : steps) {
      fake().clock.Set(2026, 12, 22, step.minute_of_day / 60, step.minute_of_day % 60, 0);
      CopyToField(slot().Template, step.template_name);
      EXPECT_EQ(Call(), v == 1 ? step.first_two : step.second)
          << "v " << v << " at " << step.minute_of_day / 60 << ":" << step.minute_of_day % 60;
      EXPECT_EQ(ShowEnd(), Moment("22.12.2026 23:00"));
    }
  }
}

// The meter's own plug-in writing through the database layer (the configuration dialog) counts
// as a change too.
TEST_F(GetSendungTest, NextCallSeesTheTemplateThisPluginChanged) {
  fake().host.Answer(kHostStateQueryMessage, 2);
  EXPECT_EQ(Call(), "20:15 Tatort;");
  {
    GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
    ExecuteSql(database, "UPDATE Template SET TemplateValue = '[Titel].' WHERE Template = 'Abend'");
  }
  EXPECT_EQ(Call(), "Tatort.");
  AddFavourite("Tat");
  EXPECT_EQ(Call(), "Tatort.*");
}

TEST_F(GetSendungTest, EmptyRangeStillSetsTheFirstShow) {
  AddFavourite("");  // would mark any text that is not empty
  slot().v = 3;
  slot().b = 2;
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(ShowStart(), Moment("22.12.2026 20:15"));
  EXPECT_EQ(ShowEnd(), Moment("22.12.2026 21:45"));
  EXPECT_STREQ(slot().FavouriteMark, "");
}

TEST_F(GetSendungTest, CachedUntilTheFirstShowEnds) {
  EXPECT_EQ(Call(), "20:15 Tatort;");
  EXPECT_EQ(HostQueries(), 1u);
  EXPECT_EQ(plugin().LastHostAnswer, 1);

  // Changed settings do not show while the cached show runs.
  CopyToField(slot().Template, "Lang");
  slot().Sender = 8;
  fake().clock.Set(2026, 12, 22, 21, 44, 59);
  const int64_t opens = Opens();
  EXPECT_EQ(Call(), "20:15 Tatort;");
  EXPECT_EQ(Opens(), opens);
  EXPECT_EQ(HostQueries(), 1u);

  fake().clock.Set(2026, 12, 22, 21, 45, 0);
  EXPECT_EQ(Call(), "Anderes 20:00-22:00 (120)|");
  EXPECT_EQ(HostQueries(), 2u);
}

TEST_F(GetSendungTest, LooksUpOnEveryCallWhileTheHostDoesNotAnswerOne) {
  fake().host.Answer(kHostStateQueryMessage, 2);
  slot().b = 3;
  Call();
  EXPECT_EQ(plugin().LastHostAnswer, 2);
  // One open serves the query, the template and the favourites.
  const int64_t opens = Opens();
  EXPECT_EQ(Call(), "20:15 Tatort;21:45 Tagesthemen;22:30 Sport;");
  EXPECT_EQ(Opens() - opens, 1);
  EXPECT_EQ(HostQueries(), 2u);
  EXPECT_EQ(GuideDatabaseLiveCountForTesting(), 0);

  // The answer is asked of the window dllstartup gave.
  EXPECT_EQ(fake().host.sent().back().window, kHostWindow);
  EXPECT_EQ(fake().host.sent().back().wparam, 0);
  EXPECT_EQ(fake().host.sent().back().lparam, 0);
}

TEST_F(GetSendungTest, FromPrimetimeKeepsTheEveningsFirstShow) {
  slot().TP = 1004;
  slot().b = 2;
  fake().clock.Set(2026, 12, 22, 22, 0, 0);
  // No 20007 row: the loaded " 0" becomes the default, which stays in the configuration.
  EXPECT_EQ(Call(), "20:15 Tatort;21:45 Tagesthemen;");
  EXPECT_EQ(plugin().config.PrimetimeStart, "20:15");
  // The first show has ended, so every call looks up until the day changes.
  const size_t queries = HostQueries();
  Call();
  EXPECT_EQ(HostQueries(), queries + 1);

  fake().clock.Set(2026, 12, 22, 23, 59, 59);
  EXPECT_EQ(Call(), "20:15 Tatort;21:45 Tagesthemen;");
  fake().clock.Set(2026, 12, 23, 0, 0, 0);
  EXPECT_EQ(Call(), "20:15 Krimi;00:00  0;");
}

TEST_F(GetSendungTest, PrimetimeFromTheConfiguration) {
  AddConfig(20007, " 21:45 ");
  slot().TP = 1004;
  EXPECT_EQ(Call(), "21:45 Tagesthemen;");
  EXPECT_EQ(plugin().config.PrimetimeStart, " 21:45 ");
}

TEST_F(GetSendungTest, OtherStartModesListMissingRecords) {
  slot().TP = 0;
  slot().b = 2;
  EXPECT_EQ(Call(), "00:00  0;00:00  0;");
  EXPECT_EQ(ShowEnd(), 0);
  EXPECT_EQ(ShowStart(), 0);
  const size_t queries = HostQueries();
  Call();
  EXPECT_EQ(HostQueries(), queries + 1);
}

TEST_F(GetSendungTest, UnknownTemplateNameExpandsItsPlaceholder) {
  CopyToField(slot().Template, "Morgen");
  slot().b = 2;
  EXPECT_EQ(Call(), " 0 0");
  CopyToField(slot().Template, "  Abend  ");
  slot().ShowEnd = 0;
  EXPECT_EQ(Call(), "20:15 Tatort;21:45 Tagesthemen;");
}

TEST_F(GetSendungTest, MarkerOnceAtTheEndOfTheWholeText) {
  AddFavourite("sport");
  AddFavourite("tatort");
  slot().b = 3;
  EXPECT_EQ(Call(), "20:15 Tatort;21:45 Tagesthemen;22:30 Sport;*");
  EXPECT_STREQ(slot().FavouriteMark, "*");

  // The template's fixed parts count as well; a lookup without a match clears the mark.
  slot().v = 2;
  slot().b = 2;
  slot().ShowEnd = 0;
  EXPECT_EQ(Call(), "21:45 Tagesthemen;");
  EXPECT_STREQ(slot().FavouriteMark, "");
  AddFavourite("N;");
  slot().ShowEnd = 0;
  EXPECT_EQ(Call(), "21:45 Tagesthemen;*");
}

TEST_F(GetSendungTest, UmlautsAreNotFolded) {
  AddShow(9, "22.12.2026 20:00", "22.12.2026 21:00", "K\xC4SE");
  slot().Sender = 9;
  AddFavourite("k\xE4se");
  EXPECT_EQ(Call(), "20:00 K\xC4SE;");
  AddFavourite("k\xC4se");
  slot().ShowEnd = 0;
  EXPECT_EQ(Call(), "20:00 K\xC4SE;*");
}

TEST_F(GetSendungTest, MarkerFromAnEmptyConfigurationIsItsPlaceholder) {
  GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
  ExecuteSql(database, "Delete * from Config;");
  database.Close();
  AddFavourite("Tatort");
  EXPECT_EQ(Call(), "20:15 Tatort; 0");
  EXPECT_EQ(plugin().config.FavouriteMarker, " 0");
}

TEST_F(GetSendungTest, CodeZeroCharactersAreDropped) {
  AddShow(9, "22.12.2026 20:00", "22.12.2026 21:00", std::string("Tat\0ort", 7));
  {
    GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
    Recordset records = OpenQuery(database, "SELECT * FROM TVDaten WHERE ID=9;", kSnapshot);
    ASSERT_EQ(FieldText(records, 6), std::string("Tat\0ort", 7));
  }
  slot().Sender = 9;
  AddFavourite("Tatort");  // the favourites see the text before the character goes
  const std::string text = Call();
  EXPECT_EQ(text, "20:00 Tatort;");
  EXPECT_STREQ(slot().FavouriteMark, "");
}

TEST_F(GetSendungTest, OutputCutTo1023Characters) {
  AddTemplate("Breit", std::string(600, 'x') + "[Titel]");
  CopyToField(slot().Template, "Breit");
  AddFavourite("Sport");
  slot().b = 3;
  const std::string text = Call();
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text, (std::string(600, 'x') + "Tatort" + std::string(600, 'x')).substr(0, 1023));
}

TEST_F(GetSendungTest, HugeRangeEndsWithoutALookupPerPosition) {
  slot().b = 2000000000;
  const int64_t opens = Opens();
  const std::string text = Call();
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.substr(0, 70),
            "20:15 Tatort;21:45 Tagesthemen;22:30 Sport;23:30 Film;20:15 Krimi;00:0");
  EXPECT_LT(Opens() - opens, 20);

  slot().v = 2000000000;
  slot().b = 2000000001;
  slot().ShowEnd = 0;
  EXPECT_EQ(Call(), "00:00  0;00:00  0;");
  EXPECT_EQ(ShowStart(), Moment("22.12.2026 20:15"));
}

TEST_F(GetSendungTest, MissingDatabaseGivesPlaceholderText) {
  std::filesystem::remove(plugin().DatabasePath);
  slot().b = 2;
  // The template itself cannot be read, so each position gives " 0".
  EXPECT_EQ(Call(), " 0 0");
  EXPECT_FALSE(std::filesystem::exists(plugin().DatabasePath));
  EXPECT_TRUE(fake().message_boxes.shown().empty());
  EXPECT_EQ(ShowEnd(), 0);
}

TEST_F(GetSendungTest, ShowRunningOverMidnight) {
  CopyToField(slot().Template, "Lang");
  fake().clock.Set(2026, 12, 23, 0, 5, 0);
  EXPECT_EQ(Call(), "Film 23:30-00:15 (45)|");
  EXPECT_EQ(ShowEnd(), Moment("23.12.2026 00:15"));
}

// Wall-clock days that are 23 or 25 hours long in Berlin or Auckland are ordinary days here.
TEST_F(GetSendungTest, NightOfAClockChange) {
  AddShow(5, "29.03.2026 01:30", "29.03.2026 03:30", "Nacht");
  AddShow(5, "05.04.2026 01:30", "05.04.2026 03:30", "Nacht");
  AddShow(5, "05.04.2026 03:30", "05.04.2026 04:00", "Morgen");
  CopyToField(slot().Template, "Lang");
  slot().Sender = 5;
  slot().b = 2;
  fake().clock.Set(2026, 3, 29, 2, 30, 0);
  EXPECT_EQ(Call(), "Nacht 01:30-03:30 (120)|Nacht 01:30-03:30 (120)|");
  fake().clock.Set(2026, 4, 5, 2, 30, 0);
  EXPECT_EQ(Call(), "Nacht 01:30-03:30 (120)|Morgen 03:30-04:00 (30)|");
  EXPECT_EQ(ShowEnd(), Moment("05.04.2026 03:30"));
}

}  // namespace
}  // namespace tvguide
