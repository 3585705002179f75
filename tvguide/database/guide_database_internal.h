// What the parts of the guide database share behind tvguide/guide_database.h: a connection to the
// file and the state of a recordset. Callers include guide_database.h only.
#ifndef TVGUIDE_DATABASE_GUIDE_DATABASE_INTERNAL_H_
#define TVGUIDE_DATABASE_GUIDE_DATABASE_INTERNAL_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tvguide/database/field_values.h"

namespace tvguide::internal {

struct SqliteCloser {
  // close_v2 defers the close until statements still held by recordsets are finalized.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct RecordsetState;

// What a query's result columns are: names in Windows-1252 and the kinds of their declared types.
// Kept with the statement while the file is as it was when they were read, since a change of the
// schema may change them.
struct ResultColumns {
  std::vector<std::string> names;
  std::vector<ColumnKind> kinds;
  int first_column = 0;  // 1 when column 0 is the rowid
  uint64_t serial = 0;   // the connection, its data version and its writes when they were read
  int64_t data_version = -1;
  uint64_t writes = 0;
};

// A prepared statement kept for the next use of the same text.
struct KeptStatement {
  std::string sql;
  StatementPtr statement;
  std::shared_ptr<const ResultColumns> columns;  // null until a recordset read them
};
// Most recent last.
using StatementCache = std::vector<KeptStatement>;

struct Connection {
  std::string path;
  SqlitePtr db;
  StatementCache statements;  // idle statements of db (destroyed before it)
  // The open's read: PRAGMA data_version, stepped to its row and held until the open ends, so
  // that the open's queries read one state of the file without a transaction of their own.
  StatementPtr reading;
  bool writing = false;  // the open has begun its transaction: its writes commit together
  bool reusable = true;  // false once a statement changed the connection itself
  // Recordsets whose statement has not been stepped to its end. They are read to their end before
  // this connection writes or ends its transaction, so that they keep the records of the moment
  // they were opened.
  std::vector<RecordsetState*> stepping;
  int write_error = SQLITE_OK;  // the result code of the first failed write
  // Which sqlite3 connection db is: data versions of different connections do not compare.
  uint64_t serial = 0;
  int64_t data_version = -1;  // PRAGMA data_version at the start of this open; -1 unknown
  // The data version at which the file was last found to hold the guide's tables, -1 when it
  // must be checked again (never checked, or this connection wrote since).
  int64_t checked_version = -1;
  uint64_t writes = 0;  // writes tried through db, this open's included

  // Before every write through db: the connection's own changes leave data_version as it is.
  void NoteWrite() {
    ++writes;
    checked_version = -1;
  }

  void FinishReads();
  // Notes a failed write (the first one counts).
  void NoteWriteError(int rc) {
    if (write_error == SQLITE_OK) write_error = rc == SQLITE_OK ? SQLITE_ERROR : rc;
  }
  // False, noted as a failure, once SQLite has rolled the open's transaction back by itself.
  // REQUIRES: writing.
  bool InTransaction() {
    if (!sqlite3_get_autocommit(db.get())) return true;
    NoteWriteError(SQLITE_ABORT);
    return false;
  }
};

// A field of a fetched record: a number, or a text in the recordset's text store. Texts read from
// the file stay UTF-8 until FieldText asks for them; texts stored by Update are Windows-1252.
struct Cell {
  double number = 0;
  size_t offset = 0;
  uint32_t size = 0;
  FieldValue::Type type = FieldValue::Type::kNull;
  bool utf8 = false;
};

// The INSERT of AddRecord for one list of positions: parameter i + 1 takes the value at
// entries[i]. What each parameter holds is kept, so that a value the next record repeats (the
// channel, the day, no text) is not bound again.
struct RecordInsert {
  std::vector<int32_t> positions;  // as AddRecord was given them
  bool direct = false;             // false: each record goes through AddNew, fields, Update
  std::vector<size_t> entries;     // of positions, each a column of the INSERT
  std::vector<ColumnKind> kinds;   // the columns' kinds, by parameter
  std::vector<uint8_t> takes;      // by parameter: the value kinds bound without a conversion
  StatementPtr statement;
  enum class Held : uint8_t { kNothing, kNull, kNumber, kEmptyText };
  std::vector<Held> held;  // by parameter
  std::vector<double> held_numbers;
};

struct RecordsetState {
  ~RecordsetState();

  std::shared_ptr<Connection> connection;
  bool updatable = false;
  std::string table;                     // base table of an updatable recordset
  std::string quoted_table;              // the same as an SQL name in UTF-8
  std::vector<std::string> bound_texts;  // UTF-8 of the texts bound for the step of an insert
  std::shared_ptr<const ResultColumns> columns;  // never null
  size_t column_count = 0;                       // columns->names.size()
  std::vector<Cell> cells;                       // row_count rows of column_count cells
  std::string texts;                             // the bytes of every text cell
  size_t row_count = 0;
  std::vector<int64_t> rowids;  // updatable recordsets only
  size_t current = 0;           // row_count with nothing left to fetch: no current record

  // The query while records are left to fetch; records are fetched as they are first needed.
  StatementPtr statement;
  std::string statement_sql;  // its text, to give it back to the connection's cache
  int first_column = 0;       // 1 when column 0 is the rowid
  // RecordCount stepped the query to its end without fetching the records past row_count; the
  // query runs again (in the same transaction, so to the same records) when one is needed.
  bool counted = false;
  size_t total = 0;  // the number of records once counted

  enum class Pending { kNone, kAdd, kEdit };
  Pending pending = Pending::kNone;
  std::vector<FieldValue> buffer;
  std::vector<uint8_t> assigned;  // bytes, not bits: a writer of many records compares them

  // The INSERT of the last AddNew, reused while the same columns are assigned.
  std::vector<uint8_t> insert_columns;
  std::vector<size_t> insert_positions;  // the same as a list
  StatementPtr insert;
  // AddRecord's, for the last few lists of positions (a writer may leave a field out of some
  // records), most recent last.
  std::vector<RecordInsert> record_inserts;
};

// Before a write of the open: the records still to fetch are read, and the open's transaction is
// begun at its first write (an open that only reads never begins one). False, noted as a
// failure, when the transaction cannot be begun or SQLite has rolled it back by itself.
bool ReadyToWrite(Connection& connection);

// The INSERT of a new record of the recordset's table that assigns these columns, in this order
// (none: DEFAULT VALUES).
std::string InsertSql(const RecordsetState& state, const std::vector<size_t>& columns);

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_GUIDE_DATABASE_INTERNAL_H_
