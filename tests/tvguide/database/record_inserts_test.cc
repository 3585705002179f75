/*
 * Checks that storing a record with one AddRecord call leaves the same rows as AddNew, the field
 * assignments and Update. Store writes a list of records into a fresh database by one of the two
 * ways and commits; StoredRows then reads the file back over a plain SQLite connection of its own.
 * Values are compared in their quoted SQL form, so a number stored as text counts as a difference.
 * The second test covers inserts tried after a rollback and after Close.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"

namespace tvguide {
namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;
using Kind = RecordValue::Kind;

// Every TVDaten row with its row number, each value as SQL writes it (its type shows).
std::vector<std::string> StoredRows(const std::string& path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Read-only on a separate connection: the check sees what reached the file and cannot create a
  // missing one.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  // quote() turns NULL into the word NULL, so such a column does not come back as a null pointer
  // that the string could not append. It also keeps 7 and '7' apart. The order by row number makes
  // two lists comparable line by line.
  sqlite3_prepare_v2(db,
                     "SELECT quote(_rowid_), quote(ID), quote(sDatum), quote(sZeit), quote(start), "
                     "quote(Titel), quote(\"Desc\") FROM TVDaten ORDER BY _rowid_",
                     -1, &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      row += '|';
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// fields[i] names the target of values[i]. Both lists need the same length, because Store reads
// values by the index of the field.
struct Record {
  std::vector<const char*> fields;  // names; "" for none
  std::vector<RecordValue> values;
};

// The records as AddNew, SetFieldAt / SetFieldUtf8At and Update store them, or through AddRecord.
std::vector<std::string> Store(const std::string& path, const std::vector<Record>& records,
                               bool through_add_record) {
  // SQLite takes an empty file for an empty database, so the TVDaten table used below comes from
  // OpenGuideDatabase.
  EXPECT_TRUE(WriteWholeFile(path, ""));
  {
    // The inner scope destroys the recordset first and the database after it, both before
    // StoredRows opens the file.
    GuideDatabase database = OpenGuideDatabase(path);
    // Selecting _rowid_ too puts the row number among the fields, where the records address it as
    // rowid.
    Recordset rows = OpenQuery(database, "Select _rowid_, * from TVDaten", kDynaset);
    for (const Record& record : records) {
      // Looked up anew for each record, since the field lists differ. The position of an unknown
      // name is passed on like the others, so both ways have to cope with it.
      std::vector<int32_t> positions;
      for (const char* name : record.fields) positions.push_back(FieldPosition(rows, name));
      if (through_add_record) {
        AddRecord(rows, positions, record.values);
        continue;
      }
      rows.AddNew();
      for (size_t i = 0; i < positions.size(); ++i) {
        const RecordValue& value = record.values[i];
        if (value.kind == Kind::kUtf8) {
          SetFieldUtf8At(rows, positions[i], value.text);
        } else if (value.kind == Kind::kText) {
          SetFieldAt(rows, positions[i], value.text);
        } else {
          // Only null and number are left here, and both go through the SqlValue form of the
          // setter.
          SetFieldAt(rows, positions[i],
                     value.kind == Kind::kNull ? SqlValue::Null() : SqlValue(value.number));
        }
      }
      rows.Update();
    }
    EXPECT_EQ(database.Commit(), WriteFailure::kNone);
  }
  return StoredRows(path);
}

RecordValue Number(double number) { return {Kind::kNumber, number, {}}; }
RecordValue Utf8(const char* text) { return {Kind::kUtf8, 0, text}; }
RecordValue Text(const char* text) { return {Kind::kText, 0, text}; }

// Values that repeat from record to record (bound once), values that change kind, conversions
// (the way through the fields) between direct records, and positions that change.
TEST(RecordsetAddRecordTest, StoresWhatTheFieldAssignmentsStore) {
  // Records using this list must give their seven values in this order.
  const std::vector<const char*> kFields = {"rowid", "ID",    "sDatum", "sZeit",
                                            "start", "Titel", "Desc"};
  // The order of the records is part of the test, because each is stored right after its
  // neighbour. Row 12 repeats ID 1 and sDatum 38357 from row 11, row 13 turns sDatum and sZeit
  // into nulls, and start goes from -0.0 to 0 between rows 13 and 14, which compare equal in C++
  // but differ in their bits. Inserting or moving a record can remove such a transition.
  const std::vector<Record> records = {
      {kFields,
       {Number(11), Number(1), Number(38357), Number(0.5), Number(38357.5), Utf8("K\xC3\xA4se"),
        Utf8("")}},
      {kFields,
       {Number(12), Number(1), Number(38357), Number(0.75), Number(38357.75), Utf8(""), Utf8("")}},
      {kFields,
       {Number(13), Number(1), RecordValue{}, RecordValue{}, Number(-0.0), Utf8("a"),
        RecordValue{}}},
      {kFields,
       {Number(14), Number(-0.0), Number(0), RecordValue{}, Number(0), Utf8(""), Utf8("b")}},
      // Conversions: a date text, a number into a text column, a text into a number column.
      {kFields,
       {Number(15), Number(-0.0), Text("05/01/2005"), Text("20:15"), Number(0), Utf8(""),
        Utf8("b")}},
      {kFields,
       {Number(16), Number(2), Number(0), Number(0.5), Number(0), Number(0.25), Utf8("c")}},
      {kFields, {Number(17), Utf8(" 7"), Number(0), Number(0.5), Number(0), Utf8(""), Utf8("c")}},
      {kFields, {Number(18), Number(2), Number(0), Number(0.5), Number(0), Utf8(""), Utf8("c")}},
      // Other positions: a field twice (the last counts), an unknown one, no row number.
      {{"ID", "Titel", "NoSuchField", "Titel"}, {Number(3), Utf8("x"), Utf8("y"), Utf8("z")}},
      {{"ID", "Titel", "NoSuchField", "Titel"}, {Number(3), Utf8("x"), Utf8("y"), Utf8("")}},
      {{"ID", "sDatum"}, {Number(4), Number(38357)}},
      {{"ID", "sDatum"}, {Number(4), Number(38358)}},
      {kFields, {Number(30), Number(2), Number(0), Number(0.5), Number(0), Utf8(""), Utf8("c")}},
      {{"NoSuchField"}, {Number(5)}},
  };
  TempDir dir;
  // The field assignments are the yardstick. Each way gets its own file, so neither run sees the
  // rows of the other.
  const std::vector<std::string> through_fields = Store(dir.File("fields.mdb"), records, false);
  // Without this count, two runs that lost the same records would still compare equal. It also
  // means that the last record, which names no known field, must add a row.
  ASSERT_EQ(through_fields.size(), records.size());
  EXPECT_EQ(Store(dir.File("add.mdb"), records, true), through_fields);
}

TEST(RecordsetAddRecordTest, WritesNothingOnceTheTransactionOrTheOpenIsGone) {
  TempDir dir;
  const std::string path = dir.File("TV.mdb");
  ASSERT_TRUE(WriteWholeFile(path, ""));
  const std::vector<RecordValue> values = {Number(7)};
  {
    GuideDatabase database = OpenGuideDatabase(path);
    Recordset rows = OpenQuery(database, "Select * from TVDaten", kDynaset);
    const std::vector<int32_t> positions = {FieldPosition(rows, "ID")};
    // With the transaction gone, SQLite would commit a further insert at once, on its own.
    // AddRecord therefore has to write nothing and leave the failure on the database.
    ExecuteSql(database, "ROLLBACK");  // as SQLite ends a transaction after an I/O error
    AddRecord(rows, positions, values);
    EXPECT_EQ(database.write_failure(), WriteFailure::kOther);
  }
  {
    GuideDatabase database = OpenGuideDatabase(path);
    Recordset rows = OpenQuery(database, "Select * from TVDaten", kDynaset);
    const std::vector<int32_t> positions = {FieldPosition(rows, "ID")};
    AddRecord(rows, positions, values);
    // The recordset outlives the open database here, so the second AddRecord has to notice the
    // close. The insert before it is kept without a call to Commit, as the last check shows.
    database.Close();
    AddRecord(rows, positions, values);
  }
  // One row for both scopes: row number 1, ID 7 and five columns never set. An insert that got
  // through after the rollback or after Close would add a line.
  EXPECT_EQ(StoredRows(path), std::vector<std::string>{"1|7|NULL|NULL|NULL|NULL|NULL|"});
}

}  // namespace
}  // namespace tvguide
