/*
 * Drives the guide database layer through its public calls and checks the file behind it with a
 * separate SQLite connection, so that what the layer reports and what it stored are tested apart.
 * The fixture starts from an empty file, which the first open fills with the guide's tables.
 * Changes made through recordsets or ExecuteSql reach the file when the open ends, by Close,
 * Commit or the end of its scope, which is why tests let an inner scope end before they query a
 * RawFile. Further tests cover locks, a dying process, a lost transaction and a file that is
 * replaced or altered between two opens.
 */
#include "tvguide/database/guide_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tvguide {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A second, plain connection to the file, as another process or an SQLite tool would see it.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    sqlite3* raw = nullptr;
    // Read-only, so that a check can neither create the file nor change it. SQLite usually hands
    // out a handle even when the open fails, and that one must be closed too, so the result goes
    // into db_ unchecked.
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db_.reset(raw);
  }
  // Every row of a query, each column as text ("NULL" for no value).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* raw = nullptr;
    // A query that cannot be prepared, for example on a missing table, gives no rows. An expected
    // empty result therefore proves something only when the table is known to exist.
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return rows;
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        const unsigned char* text = sqlite3_column_text(raw, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Column(const std::string& sql, size_t column) {
    std::vector<std::string> values;
    for (const auto& row : Rows(sql)) values.push_back(row.at(column));
    return values;
  }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

class GuideDatabaseTest : public ::testing::Test {
 protected:
  // The file has to exist, if only empty: an open gives an empty file its tables but does not
  // create a missing one.
  void SetUp() override { ASSERT_TRUE(WriteWholeFile(path_, "")); }

  // Adds one TVDaten row through the recordset operations.
  void AddShow(const std::vector<std::pair<std::string, SqlValue>>& fields) {
    GuideDatabase database = OpenGuideDatabase(path_);
    Recordset shows = OpenQuery(database, "Select * from TVDaten", kDynaset);
    shows.AddNew();
    for (const auto& [name, value] : fields) SetFieldByName(shows, name, value);
    shows.Update();
    shows.Close();
    // Close commits, so the row is in the file when this returns and a RawFile or a later open
    // finds it.
    database.Close();
  }

  TempDir dir_;
  // Built from dir_, which must stay declared before it, as members are initialised in the order
  // of their declaration.
  std::string path_ = dir_.File("TV.mdb");
};

TEST(GuideDatabaseMissingFileTest, CreatesNothingAndReadsZero) {
  TempDir dir;
  const std::string path = dir.File("TV.mdb");
  const int64_t opens = GuideDatabaseOpenCountForTesting();
  GuideDatabase database = OpenGuideDatabase(path);
  // An open is counted even when it finds no file.
  EXPECT_EQ(GuideDatabaseOpenCountForTesting(), opens + 1);
  EXPECT_FALSE(database.IsOpen());
  // From here on each call works on a database that is not open: changes are dropped without an
  // error, and reads answer as for a field without a value, " 0" as text and 0 as number.
  ExecuteSql(database, "Delete * from Config;");
  database.TableDefsDelete("Sender");
  Recordset records = OpenQuery(database, "select * from Config", kDynaset);
  records.AddNew();
  SetFieldByName(records, "FN", "20001");
  records.Update();
  EXPECT_EQ(RecordCount(records), 0);
  EXPECT_EQ(FieldCount(records), 0);
  EXPECT_EQ(FieldText(records, 0), " 0");
  EXPECT_EQ(FieldNumber(records, 1), 0);
  records.Close();
  database.Close();
  EXPECT_FALSE(FileExists(path));
  // A missing folder is not created along with the file, so the creation reports failure.
  EXPECT_FALSE(CreateGuideDatabaseFile(dir.File("no-such-folder/TV.mdb")));
}

TEST_F(GuideDatabaseTest, EmptyFileGetsEveryTableWithItsColumnsInOrder) {
  // The count is compared with its value at the start, so the test does not depend on opens that
  // are live elsewhere in the process.
  const int64_t live = GuideDatabaseLiveCountForTesting();
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    EXPECT_TRUE(database.IsOpen());
    EXPECT_EQ(GuideDatabaseLiveCountForTesting(), live + 1);
  }  // the scope closes it
  EXPECT_EQ(GuideDatabaseLiveCountForTesting(), live);

  const std::vector<std::string> programme = {
      "ID",         "sDatum",   "sZeit", "eDatum", "eZeit",     "showview",
      "Titel",      "Desc",     "Date",  "Land",   "Categorie", "Credits",
      "episodenNr", "subtitel", "start", "Ende",   "Audio",     "OTitel"};
  const std::vector<std::string> programme_types = {
      "INTEGER", "DATE", "TIME", "DATE", "TIME", "TEXT",     "TEXT",     "TEXT", "TEXT",
      "TEXT",    "TEXT", "TEXT", "TEXT", "TEXT", "DATETIME", "DATETIME", "TEXT", "TEXT"};
  // Sender and EmptyS share these columns, as TVDaten and EmptyT share the programme's: the two
  // empty tables are the patterns from which "SELECT * INTO" makes the other two anew.
  const std::vector<std::string> channel = {"ID", "SenderID", "SenderName", "IconLink"};
  const struct {
    std::string table;
    std::vector<std::string> columns;
  } kTables[] = {
      {"Config", {"FN", "Wert"}}, {"Template", {"ID", "Template", "TemplateValue"}},
      {"Favorit", {"Fav"}},       {"Sender", channel},
      {"TVDaten", programme},     {"EmptyS", channel},
      {"EmptyT", programme},
  };
  RawFile file(path_);
  for (const auto& table : kTables) {
    // table_info gives one row per column in table order, so this comparison checks the order as
    // well as the names. The order matters because callers read fields by position.
    EXPECT_EQ(file.Column("PRAGMA table_info(" + table.table + ")", 1), table.columns)
        << table.table;
  }
  EXPECT_EQ(file.Column("PRAGMA table_info(TVDaten)", 2), programme_types);
  EXPECT_EQ(file.Column("PRAGMA table_info(EmptyT)", 2), programme_types);
  EXPECT_EQ(file.Column("PRAGMA table_info(Template)", 5).front(), "1");  // the key
  // The order within an index counts too: one that begins with ID serves searches by channel, the
  // one on sDatum and sZeit serves searches by time alone.
  EXPECT_EQ(file.Column("PRAGMA index_info(TVDaten_ID_sDatum_sZeit)", 2),
            (std::vector<std::string>{"ID", "sDatum", "sZeit"}));
  EXPECT_EQ(file.Column("PRAGMA index_info(EmptyT_ID_sDatum_sZeit)", 2),
            (std::vector<std::string>{"ID", "sDatum", "sZeit"}));
  for (const char* index : {"TVDaten_sDatum_sZeit", "EmptyT_sDatum_sZeit"}) {
    EXPECT_EQ(file.Column(std::string("PRAGMA index_info(") + index + ")", 2),
              (std::vector<std::string>{"sDatum", "sZeit"}))
        << index;
  }
}

TEST_F(GuideDatabaseTest, FileOfAnotherKindIsLeftAsItWas) {
  const std::string junk = "Standard Jet DB\x01\x02 not an SQLite file, but long enough to look";
  ASSERT_TRUE(WriteWholeFile(path_, junk));
  GuideDatabase database = OpenGuideDatabase(path_);
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(FieldText(OpenQuery(database, "select * from Config", kSnapshot), 0), " 0");
  database.Close();
  // Compared after Close, so that a write at the open as well as one at the close would show.
  EXPECT_EQ(ReadWholeFile(path_), junk);
}

TEST_F(GuideDatabaseTest, FieldsReadAsTextAndNumber) {
  AddShow({{"ID", 12.0}, {"eZeit", -3.0}, {"Titel", "12"}, {"sZeit", "20:15:00"}});
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset shows = OpenQuery(database, "SELECT * FROM TVDaten", kSnapshot);
  ASSERT_EQ(RecordCount(shows), 1);
  EXPECT_EQ(FieldCount(shows), 18);
  // A number that is not negative gets a blank where the minus sign would stand: 12 reads " 12"
  // and -3 reads "-3". A text comes back as it is, so Titel gives "12" without the blank.
  EXPECT_EQ(FieldText(shows, 0), " 12");
  EXPECT_EQ(FieldText(shows, 4), "-3");
  EXPECT_EQ(FieldText(shows, 6), "12");
  EXPECT_EQ(FieldNumber(shows, 6), -1);  // a text, though it holds a number
  // 20:15 is 1215 of the day's 1440 minutes, 0.84375 of a day; the text form leaves out the zero
  // before the point.
  EXPECT_EQ(FieldText(shows, 2), " .84375");
  EXPECT_EQ(FieldNumber(shows, 0), 12);
  EXPECT_EQ(FieldText(shows, 7), " 0");  // no value
  EXPECT_EQ(FieldNumber(shows, 7), 0);
  // The table has 18 columns, so the positions run from 0 to 17.
  EXPECT_EQ(FieldText(shows, 18), " 0");  // no such position
  EXPECT_EQ(FieldText(shows, -1), " 0");

  Recordset none = OpenQuery(database, "SELECT * FROM TVDaten WHERE ID = 99", kSnapshot);
  EXPECT_EQ(RecordCount(none), 0);
  // A result without records still knows its columns.
  EXPECT_EQ(FieldCount(none), 18);
  EXPECT_EQ(FieldText(none, 0), " 0");
  EXPECT_EQ(FieldText(OpenQuery(database, "SELEKT nonsense", kSnapshot), 0), " 0");
}

TEST_F(GuideDatabaseTest, AssignmentsConvertByColumnType) {
  // Dates are stored as days since 30 December 1899 and times as fractions of a day: 5 January
  // 2005 is day 38357, and 20:15 on that day is 38357 + 0.84375. Before day 0 the fraction is
  // taken off instead: 29 December 1899 at 06:00 is day -1 with a quarter day, stored as -1.25,
  // where a plain sum would give -0.75. A text that is no complete, existing date or time is
  // stored as no value, while the same text in a TEXT column stays as it is.
  const struct {
    const char* field;
    SqlValue value;
    const char* stored;  // as the file holds it
  } kCases[] = {
      {"sDatum", "05/01/2005", "38357"},  // 5 January, not 1 May
      {"sZeit", "20:15:00", "0.84375"},
      {"eZeit", "20:15", "0.84375"},
      {"start", "05/01/2005 20:15:00", "38357.84375"},
      {"Ende", 38357.5, "38357.5"},
      {"eDatum", "//", "NULL"},
      {"sZeit", "20:15: +", "NULL"},
      {"sDatum", "31/02/2005", "NULL"},
      {"sDatum", "05/01/205", "NULL"},  // the year has four digits
      {"sZeit", "24:00", "NULL"},
      {"eZeit", "23:60", "NULL"},
      {"sZeit", "23:59:60", "NULL"},
      // Before day 0 the time of day still counts forward from the day's midnight.
      {"start", "29/12/1899 06:00", "-1.25"},
      {"Titel", 0.5, "0.5"},
      {"Titel", -0.25, "-0.25"},
      {"ID", " 5", "5"},
      {"ID", "+7", "7"},
      {"ID", "abc", "NULL"},
      {"ID", "", "NULL"},
      {"Titel", 20001.0, "20001"},
      {"Titel", "05/01/2005", "05/01/2005"},
      {"Desc", SqlValue::Null(), "NULL"},
  };
  for (const auto& c : kCases) {
    // Emptying the file makes the next open create the tables again, so each case finds just its
    // own row.
    ASSERT_TRUE(WriteWholeFile(path_, ""));
    AddShow({{c.field, c.value}});
    RawFile file(path_);
    // The name is quoted because Desc is also a keyword of SQL.
    const auto values = file.Column(std::string("SELECT \"") + c.field + "\" FROM TVDaten", 0);
    ASSERT_EQ(values.size(), 1u) << c.field;
    EXPECT_EQ(values[0], c.stored) << c.field << " <- " << c.value.text();
  }
}

TEST_F(GuideDatabaseTest, SetFieldByNameIgnoresCaseAndUnknownNames) {
  // The unknown field is passed over without spoiling the rest: the row is still added, and ID,
  // which is set after it, is stored.
  AddShow({{"titel", "Tatort"}, {"NoSuchField", "x"}, {"ID", 1}});
  RawFile file(path_);
  EXPECT_EQ(file.Rows("SELECT ID, Titel FROM TVDaten"),
            (std::vector<std::vector<std::string>>{{"1", "Tatort"}}));
}

TEST_F(GuideDatabaseTest, UmlautIsOneByteOutsideAndUtf8InTheFile) {
  AddShow({{"Titel", "K\xE4se"}});
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    Recordset shows = OpenQuery(database, "SELECT * FROM TVDaten", kSnapshot);
    EXPECT_EQ(FieldText(shows, 6), "K\xE4se");
    // The bound value has to be converted to UTF-8 like the stored one; the single byte E4 would
    // match nothing in the file.
    Recordset found =
        OpenQuery(database, "SELECT Titel FROM TVDaten WHERE Titel = ?", kSnapshot, {"K\xE4se"});
    EXPECT_EQ(RecordCount(found), 1);
  }
  RawFile file(path_);
  // 4B is K, C3 A4 the umlaut in UTF-8, 73 s and 65 e. hex() shows the stored bytes, whatever
  // conversion a text read might apply.
  EXPECT_EQ(file.Column("SELECT hex(Titel) FROM TVDaten", 0).at(0), "4BC3A47365");
}

TEST_F(GuideDatabaseTest, MovesAndSkips) {
  for (int id : {1, 2}) AddShow({{"ID", id}});
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset shows = OpenQuery(database, "SELECT * FROM TVDaten ORDER BY ID", kSnapshot);
  EXPECT_EQ(RecordCount(shows), 2);
  // The number names the record to reach, counted from 1, when starting at the first: 2 leads to
  // the second record, and 3 is already past the end of these two.
  SkipRecords(shows, 2);
  EXPECT_EQ(FieldText(shows, 0), " 2");
  shows.MoveFirst();
  EXPECT_EQ(FieldText(shows, 0), " 1");
  SkipRecords(shows, 3);  // past the end
  EXPECT_FALSE(shows.HasCurrent());
  EXPECT_EQ(FieldText(shows, 0), " 0");
  // Moving on from past the end stays there and is no error.
  shows.MoveNext();
  EXPECT_EQ(FieldText(shows, 0), " 0");
  // The count does not depend on the position.
  EXPECT_EQ(RecordCount(shows), 2);
  shows.MoveFirst();
  SkipRecords(shows, 1 << 30);  // stops at the end
  EXPECT_FALSE(shows.HasCurrent());
}

// Snapshots read their records as they are asked for and count the rest; whatever the open does
// afterwards, each keeps the records of the moment it was opened.
TEST_F(GuideDatabaseTest, SnapshotKeepsItsRecordsThroughChangesAndClose) {
  std::vector<std::string> words;
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    // The words run from w100 to w139. All have three digits, so their order as text, which the
    // query sorts by, is the order in which they were added.
    for (int i = 0; i < 40; ++i) {
      words.push_back(std::to_string(100 + i));
      words.back().insert(0, 1, 'w');
      ExecuteSql(database, "INSERT INTO Favorit VALUES (?)", {words.back()});
    }
  }
  auto all_words = [](Recordset& records) {
    std::vector<std::string> read;
    // Starts with MoveFirst, so it reads the whole set wherever an earlier skip or count left the
    // position.
    for (records.MoveFirst(); records.HasCurrent(); records.MoveNext()) {
      read.push_back(FieldText(records, 0));
    }
    return read;
  };
  const std::string query = "select * from Favorit order by Fav";
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset counted = OpenQuery(database, query, kSnapshot);
  EXPECT_EQ(RecordCount(counted), 40);
  SkipRecords(counted, 30);
  // The 30th record is number 29 from 0, hence 100 + 29.
  EXPECT_EQ(FieldText(counted, 0), "w129");
  EXPECT_EQ(all_words(counted), words);

  // Three snapshots in different states when the rows vanish: one already counted, one not yet
  // touched, and one first read after the database is closed. Each must keep its records by then,
  // since neither the table nor the open can supply them any more.
  Recordset counted_then_changed = OpenQuery(database, query, kSnapshot);
  Recordset untouched = OpenQuery(database, query, kSnapshot);
  Recordset outliving = OpenQuery(database, query, kSnapshot);
  EXPECT_EQ(RecordCount(counted_then_changed), 40);
  // "Delete *" is not SQLite's grammar, so the layer has to translate it; the count of 0 below
  // shows that it ran.
  ExecuteSql(database, "Delete * from Favorit;");
  EXPECT_EQ(RecordCount(OpenQuery(database, query, kSnapshot)), 0);
  EXPECT_EQ(all_words(counted_then_changed), words);
  EXPECT_EQ(RecordCount(untouched), 40);
  EXPECT_EQ(all_words(untouched), words);
  database.Close();
  EXPECT_EQ(all_words(outliving), words);
  EXPECT_EQ(RecordCount(outliving), 40);
}

// An edited text is read back as it was set, umlauts included, and a position past the last
// field reads as no value, not as the next record's first field.
TEST_F(GuideDatabaseTest, EditedTextsReadBackAndNoPositionReachesTheNextRecord) {
  for (int id : {1, 2}) AddShow({{"ID", id}, {"Titel", "alt"}});
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset shows = OpenQuery(database, "Select * from TVDaten ORDER BY ID", kDynaset);
  ASSERT_EQ(RecordCount(shows), 2);
  // Position 18 is one past the last field. If records lay end to end without a range check, it
  // would give the second record's ID, " 2".
  EXPECT_EQ(FieldText(shows, 18), " 0");
  shows.Edit();
  SetFieldByName(shows, "Titel", "M\xFCll \x80");
  shows.Update();
  // Read from the same recordset without a new query, so the edit must have reached the records it
  // holds as well as the table.
  EXPECT_EQ(FieldText(shows, 6), "M\xFCll \x80");
  EXPECT_EQ(FieldText(shows, 18), " 0");
  shows.Close();
  database.Close();
}

TEST_F(GuideDatabaseTest, EditUpdatesTheCurrentRecordOnly) {
  for (int id : {1, 2}) AddShow({{"ID", id}, {"Titel", "alt"}});
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    Recordset shows = OpenQuery(database, "Select * from TVDaten ORDER BY ID", kDynaset);
    shows.MoveNext();
    shows.Edit();
    SetFieldByName(shows, "Titel", "neu");
    shows.Update();
    // Update leaves the edited record current and ends the edit, so the assignment that follows
    // needs a new Edit to count.
    EXPECT_EQ(FieldText(shows, 6), "neu");
    SetFieldAt(shows, 6, "ohne Edit");  // nothing pending: ignored
    shows.Update();

    Recordset snapshot = OpenQuery(database, "Select * from TVDaten", kSnapshot);
    snapshot.AddNew();
    SetFieldByName(snapshot, "ID", 3);
    snapshot.Update();  // a snapshot takes no changes
  }
  RawFile file(path_);
  // Two rows in all: the first record was not touched by the edit of the second, and the
  // snapshot's AddNew left no third.
  EXPECT_EQ(file.Rows("SELECT ID, Titel FROM TVDaten ORDER BY ID"),
            (std::vector<std::vector<std::string>>{{"1", "alt"}, {"2", "neu"}}));
}

TEST_F(GuideDatabaseTest, BoundNamesWithApostrophes) {
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    ExecuteSql(database, "INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)",
               {"Bob's", "[Titel]"});
    // Bound as a value, the apostrophe is plain data; pasted into the statement it would end the
    // quoted text.
    Recordset found =
        OpenQuery(database, "select * from Template where Template=?", kSnapshot, {"Bob's"});
    EXPECT_EQ(RecordCount(found), 1);
    EXPECT_EQ(FieldText(found, 2), "[Titel]");
    EXPECT_EQ(FieldText(found, 0), " 1");  // the automatic key
    ExecuteSql(database, "Delete * from Template where Template=?", {"Bob's"});
    EXPECT_EQ(RecordCount(OpenQuery(database, "select * from Template", kSnapshot)), 0);
  }
}

TEST_F(GuideDatabaseTest, ConfigNumberComparesWithItsDigits) {
  GuideDatabase database = OpenGuideDatabase(path_);
  ExecuteSql(database, "Delete * from Config;");
  Recordset rows = OpenQuery(database, "Select * from Config;", kDynaset);
  rows.AddNew();
  // FN is given as a number but looked up as text. It has to be stored as "20001"; with a leading
  // blank or as "20001.0" the query below would not find it.
  SetFieldAt(rows, 0, 20001.0);
  SetFieldAt(rows, 1, "/home/tv/");
  rows.Update();
  // The row is not committed yet, but queries of the same open see it.
  Recordset found = OpenQuery(database, "select * from Config where FN='20001';", kSnapshot);
  EXPECT_EQ(FieldText(found, 1), "/home/tv/");
}

TEST_F(GuideDatabaseTest, JetCopyRecreatesTablesWithTheirIndexes) {
  AddShow({{"ID", 1}});
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    database.TableDefsDelete("TVDaten");
    database.TableDefsDelete("TVDaten");  // already gone: no error
    ExecuteSql(database, "DROP TABLE NoSuchTable");
    // SQLite has no "SELECT * INTO", so the layer has to carry it out. SQLite's own CREATE TABLE
    // AS would lose the indexes and declared types such as DATE, by which assignments are
    // converted, so both are compared with the pattern below.
    ExecuteSql(database, "SELECT * INTO TVDaten FROM EmptyT;");
    ExecuteSql(database, "SELECT * INTO Sender FROM EmptyS;");  // exists already: unchanged
    ExecuteSql(database, "SELECT * INTO Copy FROM NoSuchTable;");
  }
  RawFile file(path_);
  EXPECT_EQ(file.Column("SELECT count(*) FROM TVDaten", 0).at(0), "0");
  EXPECT_EQ(file.Column("PRAGMA table_info(TVDaten)", 1),
            file.Column("PRAGMA table_info(EmptyT)", 1));
  EXPECT_EQ(file.Column("PRAGMA table_info(TVDaten)", 2),
            file.Column("PRAGMA table_info(EmptyT)", 2));
  EXPECT_EQ(file.Column("PRAGMA index_info(TVDaten_ID_sDatum_sZeit)", 2),
            (std::vector<std::string>{"ID", "sDatum", "sZeit"}));
  EXPECT_EQ(file.Column("PRAGMA index_info(TVDaten_sDatum_sZeit)", 2),
            (std::vector<std::string>{"sDatum", "sZeit"}));
  // A copy from a missing table must not leave an empty table behind.
  EXPECT_TRUE(file.Rows("SELECT name FROM sqlite_master WHERE name = 'Copy'").empty());

  // The copy takes rows too.
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    ExecuteSql(database, "INSERT INTO Favorit VALUES ('Krimi')");
    ExecuteSql(database, "SELECT * INTO Favorit2 FROM Favorit;");
  }
  // The connection opened before this copy still sees it, because each query reads the file's
  // present state.
  EXPECT_EQ(file.Column("SELECT Fav FROM Favorit2", 0), std::vector<std::string>{"Krimi"});
}

TEST_F(GuideDatabaseTest, WorkIsCommittedAtCloseOnly) {
  GuideDatabase database = OpenGuideDatabase(path_);
  // Without this first commit the tables would be missing from the file, and the RawFile query
  // below would come back empty merely because it could not be prepared.
  database.Close();  // the tables are in place
  database = OpenGuideDatabase(path_);
  Recordset shows = OpenQuery(database, "Select * from TVDaten", kDynaset);
  shows.AddNew();
  SetFieldByName(shows, "ID", 7);
  shows.Update();
  // The row exists within the open only; another connection still sees the last committed state.
  EXPECT_TRUE(RawFile(path_).Column("SELECT ID FROM TVDaten", 0).empty());
  database.Close();
  EXPECT_EQ(RawFile(path_).Column("SELECT ID FROM TVDaten", 0), std::vector<std::string>{"7"});

  // A recordset that outlives its database neither writes nor fails.
  shows.AddNew();
  SetFieldByName(shows, "ID", 8);
  shows.Update();
  EXPECT_EQ(RawFile(path_).Column("SELECT ID FROM TVDaten", 0), std::vector<std::string>{"7"});
}

// A failed write is reported by Commit, while the open's other work is still committed as Close
// commits it; once the transaction is gone (SQLite ends it itself after a full disk or an I/O
// error, as the ROLLBACK here does), nothing more of the open reaches the file.
TEST_F(GuideDatabaseTest, FailedWritesAreReportedAndNoneOutlivesALostTransaction) {
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    ExecuteSql(database, "INSERT INTO Favorit (Fav) VALUES ('kept')");
    EXPECT_EQ(database.write_failure(), WriteFailure::kNone);
    ExecuteSql(database, "INSERT INTO NoSuchTable VALUES (1)");
    // The failure is remembered until Commit returns it, although the row written before it is
    // committed all the same.
    EXPECT_EQ(database.write_failure(), WriteFailure::kOther);
    EXPECT_EQ(database.Commit(), WriteFailure::kOther);
  }
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    // Ends the transaction that the open had begun. Outside a transaction SQLite commits each
    // statement by itself, so the layer must refuse the writes that follow, or part of the lost
    // work would reach the file.
    ExecuteSql(database, "ROLLBACK");
    Recordset rows = OpenQuery(database, "Select * from Favorit", kDynaset);
    rows.AddNew();
    SetFieldByName(rows, "Fav", "lost");
    rows.Update();
    ExecuteSql(database, "INSERT INTO Favorit (Fav) VALUES ('lost too')");
    database.TableDefsDelete("Sender");
    EXPECT_EQ(database.write_failure(), WriteFailure::kOther);
    rows.Close();
    EXPECT_EQ(database.Commit(), WriteFailure::kOther);
  }
  RawFile file(path_);
  EXPECT_EQ(file.Column("SELECT Fav FROM Favorit", 0), std::vector<std::string>{"kept"});
  // The table is still there, so the delete after the lost transaction was refused too.
  EXPECT_EQ(file.Column("SELECT count(*) FROM sqlite_master WHERE name = 'Sender'", 0),
            std::vector<std::string>{"1"});
}

#ifndef _WIN32  // a child process that dies half-way, by fork
TEST_F(GuideDatabaseTest, ProcessDyingBeforeCloseLeavesTheFileAsItWas) {
  AddShow({{"ID", 1}});
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    GuideDatabase database = OpenGuideDatabase(path_);
    ExecuteSql(database, "Delete * from TVDaten;");
    database.TableDefsDelete("Sender");
    Recordset shows = OpenQuery(database, "Select * from TVDaten", kDynaset);
    shows.AddNew();
    SetFieldByName(shows, "ID", 2);
    shows.Update();
    // _exit runs no destructors. A normal return would end the database's scope, which commits,
    // and would then run the remaining tests a second time in the child.
    _exit(0);  // dies without Close
  }
  int status = 0;
  // Waits for the child's end first, because its open holds the file's lock until then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset shows = OpenQuery(database, "Select * from TVDaten", kSnapshot);
  EXPECT_EQ(RecordCount(shows), 1);
  EXPECT_EQ(FieldText(shows, 0), " 1");
  // Sender with its four columns shows that the dropped table is back as well as the deleted row.
  EXPECT_EQ(FieldCount(OpenQuery(database, "Select * from Sender", kSnapshot)), 4);
}
#endif

// Writes as an import does, in one transaction, without waiting for a lock: false when the
// file is locked. Every second call does it in another process.
bool ImportAtOnce(const std::string& path, bool in_another_process) {
  auto import = [&] {
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == 0;
    // BEGIN IMMEDIATE asks for the write lock at once, and no busy timeout is set, so a locked
    // file fails the call immediately. The row is inserted and deleted in one transaction, which
    // leaves the contents as they were for the next case.
    const bool done =
        opened && sqlite3_exec(db,
                               "BEGIN IMMEDIATE; INSERT INTO TVDaten (ID) VALUES (3); DELETE FROM "
                               "TVDaten WHERE ID = 3; COMMIT",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
  };
#ifndef _WIN32
  // POSIX file locks belong to a process and do not part two connections within it; there SQLite
  // relies on its own bookkeeping. The child process therefore tests the lock on the file itself.
  if (in_another_process) {
    const pid_t child = fork();
    if (child == 0) _exit(import() ? 0 : 1);
    int status = 0;
    // A failed fork, a child killed by a signal and a non-zero exit all count as a failed import.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
#endif
  static_cast<void>(in_another_process);
  return import();
}

// An open reads one state of the file, so another writer cannot commit while it runs, whatever
// the open did; once it is closed nothing of it holds the file (its connection is kept for the
// next open), and an import of another host commits at once.
TEST_F(GuideDatabaseTest, AnOpenLocksTheFileUntilItsCloseOnly) {
  AddShow({{"ID", 1}});
  struct Case {
    const char* label;
    // A case can put a recordset into held to keep its query unfinished after work returns; a
    // local one would be gone before the lock is tried.
    void (*work)(GuideDatabase& database, Recordset& held);
  } cases[] = {
      {"nothing", [](GuideDatabase&, Recordset&) {}},
      {"a query left half read",
       [](GuideDatabase& database, Recordset& held) {
         held = OpenQuery(database, "Select * from TVDaten", kSnapshot);
       }},
      {"a query read to its end",
       [](GuideDatabase& database, Recordset&) {
         EXPECT_EQ(RecordCount(OpenQuery(database, "Select * from TVDaten", kSnapshot)), 1);
       }},
      {"a write",
       [](GuideDatabase& database, Recordset&) {
         ExecuteSql(database, "INSERT INTO Favorit (Fav) VALUES ('x')");
       }},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const std::string label = c.label + std::string(round ? " in another process" : "");
      GuideDatabase database = OpenGuideDatabase(path_);
      Recordset held;
      c.work(database, held);
      // The case that does nothing must fail here too, so the lock has to come from the open
      // itself and not from its first statement.
      EXPECT_FALSE(ImportAtOnce(path_, round == 1)) << label;
      EXPECT_EQ(FieldText(OpenQuery(database, "Select * from TVDaten", kSnapshot), 0), " 1")
          << label;
      // Commit ends the open here, while database and held are still in scope: the import must
      // succeed although neither object has been destroyed.
      ASSERT_EQ(database.Commit(), WriteFailure::kNone) << label;
      EXPECT_TRUE(ImportAtOnce(path_, round == 1)) << label;
    }
  }
}

// Opens follow the file at the path, whatever became of the file an earlier open used.
TEST_F(GuideDatabaseTest, EachOpenReadsTheFileNowAtThePath) {
  AddShow({{"ID", 1}});
  const std::string other = dir_.File("other.mdb");
  ASSERT_TRUE(CreateGuideDatabaseFile(other));
  {
    GuideDatabase database = OpenGuideDatabase(other);
    ExecuteSql(database, "INSERT INTO TVDaten (ID) VALUES (2)");
  }
#ifdef _WIN32
  ASSERT_EQ(std::remove(path_.c_str()), 0);  // a rename there replaces no file
#endif
  // The rename puts another file at the path. On POSIX systems a connection kept from before would
  // go on reading the old file and give ID 1, so the open has to notice the change.
  ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    EXPECT_EQ(FieldText(OpenQuery(database, "Select * from TVDaten", kSnapshot), 0), " 2");
  }
  ASSERT_EQ(std::remove(path_.c_str()), 0);
  // A kept connection must not make a removed file look open, nor bring it back.
  EXPECT_FALSE(OpenGuideDatabase(path_).IsOpen());
  EXPECT_FALSE(FileExists(path_));
}

// A kept connection checks the file's tables again once the file changed, by another connection
// or through this layer: a file left without tables gets the guide's again, another program's
// database is not opened.
TEST_F(GuideDatabaseTest, OpenChecksTheTablesAgainAfterAChange) {
  std::string drop_all;
  for (const char* table :
       {"Config", "Template", "Favorit", "Sender", "TVDaten", "EmptyS", "EmptyT"}) {
    drop_all += std::string("DROP TABLE ") + table + ";";
  }
  struct Case {
    bool through_this_layer;
    bool other_program;  // a table of its own is left in the file
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(path_, ""));
    OpenGuideDatabase(path_).Close();  // creates the tables
    OpenGuideDatabase(path_).Close();  // finds them, on the connection kept for the next open
    const std::string change = drop_all + (c.other_program ? "CREATE TABLE Fremd (x);" : "");
    if (c.through_this_layer) {
      GuideDatabase database = OpenGuideDatabase(path_);
      // Cuts the text at each semicolon: "DROP TABLE Config" ends at 17, so the next statement
      // starts at 18. Every statement needs its closing semicolon, since a rest without one would
      // not be run.
      for (size_t at = 0, end; (end = change.find(';', at)) != std::string::npos; at = end + 1) {
        ExecuteSql(database, change.substr(at, end - at));  // one statement each
      }
      ASSERT_EQ(database.Commit(), WriteFailure::kNone);
    } else {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string label =
        std::to_string(c.through_this_layer) + std::to_string(c.other_program);
    GuideDatabase database = OpenGuideDatabase(path_);
    // Without tables the file counts as an empty guide and is filled again; the one foreign table
    // makes it another program's.
    EXPECT_EQ(database.IsOpen(), !c.other_program) << label;
    database.Close();
    // Counts 7 when the guide's tables were made again and 1 when only Fremd is left, so a refused
    // open has added nothing. The name filter leaves out SQLite's internal tables.
    EXPECT_EQ(
        RawFile(path_).Column(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'",
            0),
        std::vector<std::string>{c.other_program ? "1" : "7"})
        << label;
  }
}

TEST_F(GuideDatabaseTest, SettingsOfAnOpenDoNotReachTheNext) {
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    // This setting belongs to the connection and makes it refuse changes. As the connection is
    // kept for the next open, the insert below would fail if the setting were not undone.
    ExecuteSql(database, "PRAGMA query_only = 1");
  }
  {
    GuideDatabase database = OpenGuideDatabase(path_);
    ExecuteSql(database, "INSERT INTO Favorit VALUES ('Krimi')");
  }
  EXPECT_EQ(RawFile(path_).Column("SELECT Fav FROM Favorit", 0), std::vector<std::string>{"Krimi"});
}

TEST_F(GuideDatabaseTest, ActionStatementsDoNotRunAsQueries) {
  GuideDatabase database = OpenGuideDatabase(path_);
  Recordset result = OpenQuery(database, "DROP TABLE Favorit", kSnapshot);
  EXPECT_FALSE(result.IsOpen());
  // One field, Fav, shows that the table is still there; a missing table would give 0.
  EXPECT_EQ(FieldCount(OpenQuery(database, "select * from Favorit", kSnapshot)), 1);
}

TEST(GuideDatabaseCreateTest, CreatesAFreshGuideAndKeepsAnExistingOne) {
  TempDir dir;
  const std::string path = dir.File("TV.mdb");
  ASSERT_TRUE(CreateGuideDatabaseFile(path));
  {
    GuideDatabase database = OpenGuideDatabase(path);
    ExecuteSql(database, "INSERT INTO Favorit VALUES ('Krimi')");
  }
  // An existing guide counts as success, so the result does not tell whether the file is new. The
  // row added above must survive the call.
  EXPECT_TRUE(CreateGuideDatabaseFile(path));
  RawFile file(path);
  EXPECT_EQ(file.Column("SELECT Fav FROM Favorit", 0), std::vector<std::string>{"Krimi"});
  EXPECT_EQ(file.Column("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                        "LIKE 'sqlite%'",
                        0),
            std::vector<std::string>{"7"});
}

}  // namespace
}  // namespace tvguide
