/*
 * Steps a query record by record and keeps what it finds in memory, so that records can be read
 * again, by row and column, without going back to SQLite. Cells lie row after row in one array,
 * and their texts share one buffer that cells refer to by offset and size. A null statement means
 * nothing more will be fetched, and the loops here end on it. Counting may run the query to its
 * end while later records are still unfetched; the next fetch then rewinds it first.
 */
#include "tvguide/database/fetched_records.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "tvguide/database/sql_statements.h"

namespace tvguide::internal {
namespace {

// Keeps an offset, not a pointer, because the buffer may move as later texts are appended.
void AppendText(RecordsetState& state, Cell& cell, std::string_view text, bool utf8) {
  cell.type = FieldValue::Type::kText;
  cell.offset = state.texts.size();
  cell.size = static_cast<uint32_t>(text.size());
  cell.utf8 = utf8;
  state.texts.append(text);
}

// The column as a cell of the record being fetched; its text is copied as it is.
void AppendColumn(RecordsetState& state, sqlite3_stmt* statement, int column) {
  Cell& cell = state.cells.emplace_back();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      cell.type = FieldValue::Type::kNumber;
      cell.number = static_cast<double>(sqlite3_column_int64(statement, column));
      return;
    case SQLITE_FLOAT:
      cell.type = FieldValue::Type::kNumber;
      cell.number = sqlite3_column_double(statement, column);
      return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      // The text is asked for before its size: the call may convert the value to UTF-8, and the
      // size must be that of the converted bytes. A null pointer becomes an empty text.
      const unsigned char* text = sqlite3_column_text(statement, column);
      const int size = sqlite3_column_bytes(statement, column);
      AppendText(state, cell,
                 std::string_view(reinterpret_cast<const char*>(text), text ? size : 0), true);
      return;
    }
    // A NULL still takes up a cell, so that row * column_count + column stays true for the records
    // after it.
    default:
      return;
  }
}

// Ends fetching but leaves the fetched records readable. It may run again on a finished state, as
// the destructor does.
void StopStepping(RecordsetState& state) {
  if (!state.connection) {
    state.statement.reset();
    return;
  }
  std::erase(state.connection->stepping, &state);
  if (state.statement) {
    GiveStatement(*state.connection, std::move(state.statement_sql), std::move(state.statement),
                  state.columns);
  }
}

// Runs a counted query again up to the first record not fetched yet.
bool Rewind(RecordsetState& state) {
  sqlite3_stmt* statement = state.statement.get();
  // From here the query itself, not total, decides where the records end. The reset keeps the
  // bound values, so the same query runs again.
  state.counted = false;
  sqlite3_reset(statement);
  for (size_t i = 0; i < state.row_count; ++i) {
    // With 16 records fetched, 16 steps pass over them and the caller's next step finds record 16.
    // If the query now ends sooner, only the fetched records remain.
    if (sqlite3_step(statement) != SQLITE_ROW) {
      StopStepping(state);
      return false;
    }
  }
  return true;
}

}  // namespace

int FetchRecord(RecordsetState& state) {
  if (!state.statement) return SQLITE_DONE;
  if (state.counted && !Rewind(state)) return SQLITE_DONE;
  sqlite3_stmt* statement = state.statement.get();
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW) {
    StopStepping(state);
    return rc;
  }
  // Room for the records a meter reads, at once.
  if (state.cells.empty()) {
    state.cells.reserve(state.column_count * 16);
    state.texts.reserve(4096);
  }
  // An updatable query has the rowid in column 0 and its fields from 1 on: with 3 fields, columns
  // 1 to 3 become cells and column 0 goes to rowids, one for each record.
  const int count = static_cast<int>(state.column_count) + state.first_column;
  for (int i = state.first_column; i < count; ++i) AppendColumn(state, statement, i);
  if (state.updatable) state.rowids.push_back(sqlite3_column_int64(statement, 0));
  ++state.row_count;
  return rc;
}

bool HasRecord(RecordsetState& state, size_t index) {
  // An index past a known total is answered without running the query again.
  if (state.counted && index >= state.total) return false;
  while (index >= state.row_count && state.statement) FetchRecord(state);
  return index < state.row_count;
}

namespace {

void FetchAll(RecordsetState& state) {
  while (state.statement) FetchRecord(state);
}

// Records a caller usually reads right after asking for the count (the first shows of a list).
constexpr size_t kFetchedBeforeCounting = 16;

}  // namespace

// For 40 records read from the start, 16 are fetched and 24 only stepped over, giving 40. The
// statement is kept for a later fetch to rewind.
size_t CountRecords(RecordsetState& state) {
  if (state.counted) return state.total;
  HasRecord(state, kFetchedBeforeCounting - 1);
  if (!state.statement) return state.row_count;
  sqlite3_stmt* statement = state.statement.get();
  size_t more = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) ++more;
  // With nothing stepped over, every record is already fetched and the query can end. An error
  // also ends it, leaving the count at the fetched records.
  if (rc != SQLITE_DONE || more == 0) {
    StopStepping(state);
    return state.row_count;
  }
  state.counted = true;
  state.total = state.row_count + more;
  return state.total;
}

// The record must have been fetched already. The pointer holds only until another fetch adds
// cells.
const Cell* CellAt(RecordsetState& state, size_t row, size_t column) {
  return &state.cells[row * state.column_count + column];
}

std::string_view CellBytes(const RecordsetState& state, const Cell& cell) {
  return std::string_view(state.texts.data() + cell.offset, cell.size);
}

std::string CellText(const RecordsetState& state, const Cell& cell) {
  const std::string_view text = CellBytes(state, cell);
  if (cell.utf8 && !common::IsAscii(text)) return common::Utf8ToCp1252(text);
  return std::string(text);  // ASCII is the same in both
}

FieldValue CellValue(const RecordsetState& state, const Cell& cell) {
  switch (cell.type) {
    case FieldValue::Type::kNull:
      return FieldValue();
    case FieldValue::Type::kNumber:
      return NumberValue(cell.number);
    case FieldValue::Type::kText:
      return TextValue(CellText(state, cell));
  }
  return FieldValue();
}

// A new text goes to the end of the buffer and the old bytes stay there unused, so other cells'
// offsets remain right. It is read from value.text, not from a borrowed view.
void StoreCell(RecordsetState& state, size_t row, size_t column, const FieldValue& value) {
  Cell& cell = state.cells[row * state.column_count + column];
  cell = Cell();
  cell.type = value.type;
  cell.number = value.number;
  if (value.type == FieldValue::Type::kText) AppendText(state, cell, value.text, value.utf8);
}

// May step the query to reach the current record; the position is checked first, so a bad one
// fetches nothing.
const Cell* CurrentField(RecordsetState* state, int32_t position) {
  if (state == nullptr || position < 0 || static_cast<size_t>(position) >= state->column_count ||
      !HasRecord(*state, state->current)) {
    return nullptr;
  }
  return CellAt(*state, state->current, static_cast<size_t>(position));
}

bool Writable(const RecordsetState& state) {
  return state.updatable && state.connection && state.connection->db;
}

// Also takes the state off the connection's stepping list, which would otherwise keep a pointer to
// a destroyed state.
RecordsetState::~RecordsetState() { StopStepping(*this); }

// Each pass ends when StopStepping takes that recordset off the list, so a listed state must still
// have its statement. Its remaining records are in memory before a write or commit goes on.
void Connection::FinishReads() {
  while (!stepping.empty()) FetchAll(*stepping.back());
}

}  // namespace tvguide::internal
