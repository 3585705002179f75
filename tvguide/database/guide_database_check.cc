/*
 * Diagnoses a database file by opening it read-only and running one query that counts the tables
 * in its schema. A missing file is reported before SQLite is involved; after that, the first
 * failing step's result code decides the fault, and the counts matter only when the query returns
 * its row.
 */
#include "tvguide/database/guide_database_check.h"

#include <sqlite3.h>

#include <memory>

namespace tvguide {
namespace {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

DatabaseFault FaultOf(int rc) {
  // The low byte is the primary code, so extended codes fall into the same cases: 517
  // (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5, SQLITE_BUSY.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return DatabaseFault::kNone;
    case SQLITE_NOTADB:
      return DatabaseFault::kNotADatabase;
    case SQLITE_CORRUPT:
      return DatabaseFault::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DatabaseFault::kLocked;
    default:
      return DatabaseFault::kCannotOpen;
  }
}

// The guide's tables and the others (SQLite's own left out).
constexpr char kTableCounts[] =
    "SELECT count(CASE WHEN lower(name) IN ('config', 'template', 'favorit', 'sender', "
    "'tvdaten', 'emptys', 'emptyt') THEN 1 END), count(*) FROM sqlite_master "
    "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";

}  // namespace

DatabaseFault CheckGuideDatabase(platform::FileSystem& files, const std::string& path) {
  if (!files.IsRegularFile(path)) return DatabaseFault::kMissing;
  sqlite3* raw = nullptr;
  // The file name as the database layer opens it.
  const std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
  const int opened =
      sqlite3_open_v2(platform::Utf8FileName(name).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before the result is checked, since a failed open usually still returns a handle that
  // must be closed.
  std::unique_ptr<sqlite3, SqliteCloser> db(raw);
  if (opened != SQLITE_OK) return FaultOf(opened);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), 1000);
  // Page 1 and the schema; a truncated file fails here, as its header names more pages.
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), kTableCounts, -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  // Counts 0 and 3 mean foreign; 0 and 0, a file without tables, do not. Read before the finalize,
  // which ends the row.
  const bool foreign = rc == SQLITE_ROW && sqlite3_column_int(statement, 0) == 0 &&
                       sqlite3_column_int(statement, 1) > 0;
  sqlite3_finalize(statement);
  if (foreign) return DatabaseFault::kForeign;
  return FaultOf(rc);
}

}  // namespace tvguide
