/*
 * Writes rows to TVDaten under chosen row numbers, then reads the table back through a separate
 * SQLite connection and compares. RowNumbers turns each row into the text number:ID, and the test
 * builds the same texts in sorted order. The write has to be committed before that read, because
 * another connection does not see uncommitted rows.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/programme_rows.h"

namespace tvguide {
namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;

// The row numbers and IDs of TVDaten, in order.
std::vector<std::string> RowNumbers(const std::string& path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT _rowid_ || ':' || ID FROM TVDaten ORDER BY _rowid_", -1,
                     &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // The text pointer holds only until the next step, so the string copies it here.
    rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  // The statement goes first: sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Each row keeps the number it is given, whether the writer leaves the next number to the table
// or not: rows below the highest, gaps, runs, and a table that held rows before.
TEST(ProgrammeRowWriterTest, RowsTakeTheNumbersGiven) {
  // All are distinct and above 3, so none meets a row inserted beforehand. 13 follows 12 only
  // after a drop to 5 and 6, 22 follows 21 after a drop to 7, and the last needs more than 32
  // bits.
  const std::vector<int64_t> kNumbers = {10, 11, 12, 5, 6, 13, 20, 21, 7, 22, int64_t{1} << 33};
  for (const bool leave_next : {false, true}) {
    for (const int64_t before : {0, 3}) {
      TempDir dir;
      const std::string path = dir.File("TV.mdb");
      ASSERT_TRUE(WriteWholeFile(path, ""));
      platform::FakeClock clock;
      std::vector<std::string> expected;
      {
        GuideDatabase database = OpenGuideDatabase(path);
        for (int64_t i = 1; i <= before; ++i) {
          ExecuteSql(database, "INSERT INTO TVDaten (ID) VALUES (0)");
          expected.push_back(std::to_string(i) + ":0");
        }
        Recordset rows = OpenQuery(database, "Select _rowid_, * from TVDaten", kDynaset);
        ProgrammeRowWriter writer(rows);
        // The rows inserted above took 1 to before, so before is the highest number in use.
        if (leave_next) writer.NumbersAbove(before);
        ProgrammeRow row;
        row.start = "20270101050000";
        row.stop = "20270101053000";
        for (size_t i = 0; i < kNumbers.size(); ++i) {
          writer.Add(static_cast<int32_t>(i), row, nullptr, clock, kNumbers[i]);
        }
        rows.Close();
        EXPECT_EQ(database.Commit(), WriteFailure::kNone);
      }
      std::vector<std::pair<int64_t, size_t>> sorted;
      for (size_t i = 0; i < kNumbers.size(); ++i) sorted.emplace_back(kNumbers[i], i);
      std::sort(sorted.begin(), sorted.end());
      // Add gets a zero-based index and the ID is one more: 5 is given fourth, with i = 3, and is
      // expected as "5:4".
      for (const auto& [number, i] : sorted) {
        expected.push_back(std::to_string(number) + ":" + std::to_string(i + 1));
      }
      EXPECT_EQ(RowNumbers(path), expected) << leave_next << " " << before;
    }
  }
}

}  // namespace
}  // namespace tvguide
