#include "tvguide/database/guide_database.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "common/number_text.h"
#include "platform/file_system.h"
#include "tvguide/database/fetched_records.h"
#include "tvguide/database/field_values.h"
#include "tvguide/database/guide_database_internal.h"
#include "tvguide/database/guide_schema.h"
#include "tvguide/database/idle_connections.h"
#include "tvguide/database/jet_sql.h"
#include "tvguide/database/select_into.h"
#include "tvguide/database/sql_statements.h"

namespace tvguide {
namespace {

using common::EqualsIgnoringAsciiCase;
using internal::BindAll;
using internal::BindValue;
using internal::Cell;
using internal::CellAt;
using internal::CellBytes;
using internal::CellText;
using internal::CellValue;
using internal::ChangesTheConnection;
using internal::Connection;
using internal::ConvertForColumn;
using internal::CountRecords;
using internal::CurrentField;
using internal::EndConnection;
using internal::FetchRecord;
using internal::FieldValue;
using internal::GiveStatement;
using internal::HasRecord;
using internal::KindOfDeclaredType;
using internal::Prepare;
using internal::RecordsetState;
using internal::ResultColumns;
using internal::Run;
using internal::RunCached;
using internal::SelectInto;
using internal::SqlitePtr;
using internal::StatementPtr;
using internal::StoreCell;
using internal::TakeIdleConnection;
using internal::TakeStatement;
using internal::Writable;

// How long an open waits for another process that holds the file locked.
constexpr int kBusyTimeoutMs = 3000;

constexpr const char* kDataVersion = "PRAGMA data_version";

std::atomic<int64_t> open_calls{0};
std::atomic<int64_t> live_opens{0};
std::atomic<uint64_t> connection_serials{0};

struct TableCounts {
  int guide = 0;  // the guide's own tables
  int other = 0;  // any other table of the file (SQLite's own left out)
};

// The tables the file holds; nullopt when it cannot be read (no database, locked beyond the busy
// timeout).
std::optional<TableCounts> CountGuideTables(Connection& connection) {
  constexpr const char* kTables =
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\'";
  StatementPtr statement = TakeStatement(connection, kTables);
  if (!statement) return std::nullopt;
  TableCounts counts;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char* raw = sqlite3_column_text(statement.get(), 0);
    const std::string_view name = raw ? reinterpret_cast<const char*>(raw) : "";
    bool ours = false;
    for (std::string_view table : kGuideTables) ours = ours || EqualsIgnoringAsciiCase(name, table);
    ++(ours ? counts.guide : counts.other);
  }
  GiveStatement(connection, kTables, std::move(statement));
  if (rc != SQLITE_DONE) return std::nullopt;
  return counts;
}

// Ends the open's read: the file is unlocked unless its transaction still holds it.
void EndRead(Connection& connection) {
  if (connection.reading) {
    GiveStatement(connection, kDataVersion, std::move(connection.reading));
  }
}

}  // namespace

namespace internal {

bool ReadyToWrite(Connection& connection) {
  connection.FinishReads();
  if (!connection.writing) {
    if (!RunCached(connection, "BEGIN")) {
      connection.NoteWriteError(sqlite3_extended_errcode(connection.db.get()));
      return false;
    }
    connection.writing = true;
    // The transaction holds the read on from here; a statement left running would keep
    // tables from being dropped.
    EndRead(connection);
  }
  return connection.InTransaction();
}

std::string InsertSql(const RecordsetState& state, const std::vector<size_t>& columns) {
  std::string sql = "INSERT INTO " + state.quoted_table;
  if (columns.empty()) return sql + " DEFAULT VALUES";
  std::string names, marks;
  for (size_t column : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += QuoteIdentifier(common::Cp1252ToUtf8(state.columns->names[column]));
    marks += '?';
  }
  return sql + " (" + names + ") VALUES (" + marks + ")";
}

}  // namespace internal

namespace {

using internal::ReadyToWrite;

// Gives a file that holds no tables all of the guide's. False when it cannot, and for another
// program's database (tables, none of the guide's), which is never written.
bool EnsureGuideTables(Connection& connection) {
  const std::optional<TableCounts> count = CountGuideTables(connection);
  if (!count) return false;
  if (count->guide > 0) return true;
  if (count->other > 0) return false;
  if (!ReadyToWrite(connection)) return false;
  connection.NoteWrite();
  sqlite3* db = connection.db.get();
  if (!Run(db, "SAVEPOINT guide_schema")) return false;
  for (std::string_view statement : GuideSchemaStatements()) {
    if (!Run(db, statement)) {
      Run(db, "ROLLBACK TO guide_schema");
      Run(db, "RELEASE guide_schema");
      return false;
    }
  }
  return Run(db, "RELEASE guide_schema");
}

// PRAGMA data_version, which also starts the open's read: the statement is held at its row until
// the open ends (EndRead). Nullopt when the file cannot be read.
std::optional<int64_t> DataVersion(Connection& connection) {
  StatementPtr statement = TakeStatement(connection, kDataVersion);
  if (!statement) return std::nullopt;
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    GiveStatement(connection, kDataVersion, std::move(statement));
    return std::nullopt;
  }
  const int64_t version = sqlite3_column_int64(statement.get(), 0);
  connection.reading = std::move(statement);
  return version;
}

// Starts the open's read and makes sure the file holds the guide's tables. The check reads the
// whole table list, so a kept connection skips it while no connection has changed the file since
// it last passed.
bool BeginGuideOpen(Connection& connection) {
  const std::optional<int64_t> version = DataVersion(connection);
  connection.data_version = version.value_or(-1);
  if (version && *version == connection.checked_version) return true;
  const uint64_t writes_before = connection.writes;
  if (!EnsureGuideTables(connection)) return false;
  // Creating the tables was a write: they are checked again at the next open, which sees
  // whether they were committed.
  if (version && connection.writes == writes_before) connection.checked_version = *version;
  return true;
}

// The statement's result columns from first_column on, as the connection sees the file now.
std::shared_ptr<const ResultColumns> ReadResultColumns(sqlite3_stmt* statement, int first_column,
                                                       const Connection& connection) {
  auto columns = std::make_shared<ResultColumns>();
  columns->first_column = first_column;
  columns->serial = connection.serial;
  columns->data_version = connection.data_version;
  columns->writes = connection.writes;
  const int count = sqlite3_column_count(statement);
  for (int i = first_column; i < count; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    columns->names.push_back(common::Utf8ToCp1252(name ? name : ""));
    columns->kinds.push_back(KindOfDeclaredType(sqlite3_column_decltype(statement, i)));
  }
  return columns;
}

// The sqlite3 file name of a path; a relative path that looks like a URI stays a file name.
std::string SqliteFileName(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

SqlitePtr OpenFile(const std::string& path, int flags) {
  if (path.empty()) return nullptr;  // sqlite3 would open a temporary database
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(platform::Utf8FileName(SqliteFileName(path)).c_str(), &raw, flags, nullptr);
  SqlitePtr db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}
WriteFailure WriteFailureOf(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
      return WriteFailure::kNone;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:  // the journal beside the file cannot be created
      return WriteFailure::kReadOnly;
    case SQLITE_FULL:
      return WriteFailure::kDiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return WriteFailure::kLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return WriteFailure::kDamaged;
    default:
      return WriteFailure::kOther;
  }
}

}  // namespace

// ---- GuideDatabase ----

GuideDatabase::GuideDatabase() = default;

GuideDatabase::~GuideDatabase() { Close(); }

GuideDatabase::GuideDatabase(GuideDatabase&& other) noexcept
    : connection_(std::move(other.connection_)) {}

GuideDatabase& GuideDatabase::operator=(GuideDatabase&& other) noexcept {
  if (this != &other) {
    Close();
    connection_ = std::move(other.connection_);
  }
  return *this;
}

bool GuideDatabase::IsOpen() const { return connection_ && connection_->db; }

void GuideDatabase::Close() { Commit(); }

WriteFailure GuideDatabase::Commit() {
  if (!connection_) return WriteFailure::kNone;
  int rc = SQLITE_OK;
  if (connection_->db) {
    connection_->FinishReads();
    sqlite3* db = connection_->db.get();
    if (!connection_->writing) {
      // Only read: there is nothing to commit.
    } else if (!connection_->InTransaction()) {
      // Rolled back by SQLite: nothing of the open is in the file.
    } else if (!RunCached(*connection_, "COMMIT")) {
      connection_->NoteWriteError(sqlite3_extended_errcode(db));
      Run(db, "ROLLBACK");
    }
    EndRead(*connection_);
    rc = connection_->write_error;
    EndConnection(*connection_);
    --live_opens;
  }
  connection_.reset();
  return WriteFailureOf(rc);
}

FileStamp GuideDatabase::stamp() const {
  if (!IsOpen() || connection_->data_version < 0) return FileStamp();
  return FileStamp(connection_->serial, connection_->data_version, connection_->writes);
}

WriteFailure GuideDatabase::write_failure() const {
  return connection_ ? WriteFailureOf(connection_->write_error) : WriteFailure::kNone;
}

void GuideDatabase::Rollback() {
  if (!connection_) return;
  if (connection_->db) {
    connection_->FinishReads();
    sqlite3* db = connection_->db.get();
    if (!sqlite3_get_autocommit(db)) Run(db, "ROLLBACK");
    EndRead(*connection_);
    EndConnection(*connection_);
    --live_opens;
  }
  connection_.reset();
}

void GuideDatabase::TableDefsDelete(std::string_view table_name) {
  if (!IsOpen()) return;
  if (!ReadyToWrite(*connection_)) return;
  connection_->NoteWrite();
  sqlite3* db = connection_->db.get();
  if (!Run(db, "DROP TABLE IF EXISTS " + QuoteIdentifier(common::Cp1252ToUtf8(table_name)))) {
    connection_->NoteWriteError(sqlite3_extended_errcode(db));
  }
}

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&& other) noexcept = default;
Recordset& Recordset::operator=(Recordset&& other) noexcept = default;

bool Recordset::IsOpen() const { return state_ != nullptr; }

bool Recordset::HasCurrent() const { return state_ && HasRecord(*state_, state_->current); }

void Recordset::MoveFirst() {
  if (!state_ || !HasRecord(*state_, 0)) return;
  state_->pending = RecordsetState::Pending::kNone;
  state_->current = 0;
}

void Recordset::MoveNext() {
  if (!state_ || !HasRecord(*state_, state_->current)) return;
  state_->pending = RecordsetState::Pending::kNone;
  ++state_->current;
}

void Recordset::AddNew() {
  if (!state_ || !Writable(*state_)) return;
  state_->pending = RecordsetState::Pending::kAdd;
  // Emptied in place: a writer of many records keeps the texts' storage.
  state_->buffer.resize(state_->column_count);
  for (FieldValue& value : state_->buffer) {
    value.type = FieldValue::Type::kNull;
    value.number = 0;
    value.text.clear();
    value.utf8 = false;
    value.borrowed = false;
  }
  state_->assigned.assign(state_->column_count, 0);
}

void Recordset::Edit() {
  if (!state_ || !Writable(*state_) || !HasCurrent()) return;
  state_->pending = RecordsetState::Pending::kEdit;
  state_->buffer.clear();
  for (size_t i = 0; i < state_->column_count; ++i) {
    state_->buffer.push_back(CellValue(*state_, *CellAt(*state_, state_->current, i)));
  }
  state_->assigned.assign(state_->column_count, 0);
}

void Recordset::Update() {
  if (!state_) return;
  RecordsetState& state = *state_;
  const RecordsetState::Pending pending =
      std::exchange(state.pending, RecordsetState::Pending::kNone);
  if (pending == RecordsetState::Pending::kNone || !Writable(state)) return;
  if (!ReadyToWrite(*state.connection)) return;
  state.connection->NoteWrite();
  sqlite3* db = state.connection->db.get();
  const std::string& table = state.quoted_table;

  // The insert's columns are kept with it: a writer of many records assigns the same columns
  // each time, and they are listed once.
  std::vector<size_t> edited;
  std::vector<size_t>& columns =
      pending == RecordsetState::Pending::kAdd ? state.insert_positions : edited;
  const bool same_insert = pending == RecordsetState::Pending::kAdd && state.insert &&
                           state.assigned == state.insert_columns;
  if (!same_insert) {
    columns.clear();
    for (size_t i = 0; i < state.assigned.size(); ++i) {
      if (state.assigned[i]) columns.push_back(i);
    }
  }

  if (pending == RecordsetState::Pending::kAdd) {
    if (!same_insert) {
      state.insert = Prepare(db, InsertSql(state, columns));
      state.insert_columns = state.assigned;
    }
    if (!state.insert) {
      state.connection->NoteWriteError(sqlite3_extended_errcode(db));
      return;
    }
    // Reset after its last step already.
    sqlite3_stmt* insert = state.insert.get();
    // Every parameter is bound anew for each record, the texts where they lie until the step.
    state.bound_texts.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      BindValue(insert, static_cast<int>(i + 1), state.buffer[columns[i]],
                state.columns->kinds[columns[i]], &state.bound_texts[i]);
    }
    const int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) state.connection->NoteWriteError(rc);
    sqlite3_reset(insert);
    return;
  }

  if (columns.empty() || state.current >= state.row_count) return;
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(common::Cp1252ToUtf8(state.columns->names[columns[i]])) + " = ?";
  }
  sql += " WHERE _rowid_ = ?";
  StatementPtr update = Prepare(db, sql);
  if (!update) {
    state.connection->NoteWriteError(sqlite3_extended_errcode(db));
    return;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    BindValue(update.get(), static_cast<int>(i + 1), state.buffer[columns[i]],
              state.columns->kinds[columns[i]]);
  }
  sqlite3_bind_int64(update.get(), static_cast<int>(columns.size() + 1),
                     state.rowids[state.current]);
  if (const int rc = sqlite3_step(update.get()); rc != SQLITE_DONE) {
    state.connection->NoteWriteError(rc);
    return;
  }
  for (size_t column : columns) StoreCell(state, state.current, column, state.buffer[column]);
}

void Recordset::Close() { state_.reset(); }

// ---- Operations ----

GuideDatabase OpenGuideDatabase(const std::string& path) {
  ++open_calls;
  GuideDatabase database;
  auto connection = std::make_shared<Connection>();
  if (!TakeIdleConnection(path, *connection)) {
    connection->path = path;
    connection->db = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!connection->db) return database;
    connection->serial = ++connection_serials;
  }
  // A failed open is not kept: the file closes with the connection.
  if (!BeginGuideOpen(*connection)) return database;
  database.connection_ = std::move(connection);
  ++live_opens;
  return database;
}

bool CreateGuideDatabaseFile(const std::string& path) {
  SqlitePtr db = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return false;
  if (!Run(db.get(), "BEGIN")) return false;
  Connection connection;
  connection.db = std::move(db);
  connection.writing = true;
  if (!EnsureGuideTables(connection)) {
    Run(connection.db.get(), "ROLLBACK");
    return false;
  }
  return Run(connection.db.get(), "COMMIT");
}

Recordset OpenQuery(GuideDatabase& database, std::string_view sql, int32_t kind,
                    const std::vector<SqlValue>& bound) {
  Recordset recordset;
  if (!database.IsOpen()) return recordset;
  std::string sql_utf8 = common::Cp1252ToUtf8(sql);
  if (ChangesTheConnection(sql_utf8)) database.connection_->reusable = false;

  auto state = std::make_unique<RecordsetState>();
  StatementPtr statement;
  std::shared_ptr<const ResultColumns> columns;
  if (kind == kDynaset) {
    if (std::optional<SingleTableQuery> single = AsSingleTableQuery(sql_utf8)) {
      statement = TakeStatement(*database.connection_, single->sql_with_rowid, &columns);
      state->statement_sql = std::move(single->sql_with_rowid);
      if (statement) {
        state->updatable = true;
        state->table = common::Utf8ToCp1252(single->table);
        state->quoted_table = QuoteIdentifier(single->table);
      }
    }
  }
  if (!statement) {
    statement = TakeStatement(*database.connection_, sql_utf8, &columns);
    state->statement_sql = std::move(sql_utf8);
  }
  // Action statements are for ExecuteSql; a recordset only reads.
  if (!statement || !sqlite3_stmt_readonly(statement.get())) return recordset;
  BindAll(statement.get(), bound);

  state->first_column = state->updatable ? 1 : 0;
  const Connection& connection = *database.connection_;
  if (!columns || columns->first_column != state->first_column ||
      columns->serial != connection.serial || connection.data_version < 0 ||
      columns->data_version != connection.data_version || columns->writes != connection.writes) {
    columns = ReadResultColumns(statement.get(), state->first_column, connection);
  }
  state->columns = std::move(columns);
  state->column_count = state->columns->names.size();
  state->statement = std::move(statement);
  state->connection = database.connection_;
  // A query that fails gives no recordset. An updatable recordset reads every record now, so that
  // its own changes never meet its query; a read-only one reads the rest as it is asked for.
  int rc;
  do {
    rc = FetchRecord(*state);
  } while (rc == SQLITE_ROW && state->updatable);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return recordset;
  if (state->statement) database.connection_->stepping.push_back(state.get());
  state->current = 0;
  recordset.state_ = std::move(state);
  return recordset;
}

void ExecuteSql(GuideDatabase& database, std::string_view sql, const std::vector<SqlValue>& bound) {
  if (!database.IsOpen()) return;
  sqlite3* db = database.connection_->db.get();
  const JetStatement statement = TranslateJetSql(sql);
  if (ChangesTheConnection(statement.sql)) database.connection_->reusable = false;
  if (!ReadyToWrite(*database.connection_)) return;
  database.connection_->NoteWrite();
  if (statement.kind == JetStatement::Kind::kSelectInto) {
    if (const int rc = SelectInto(db, statement, bound); rc != SQLITE_OK) {
      database.connection_->NoteWriteError(rc);
    }
    return;
  }
  if (!Run(db, common::Cp1252ToUtf8(statement.sql), bound)) {
    database.connection_->NoteWriteError(sqlite3_extended_errcode(db));
  }
}

int32_t RecordCount(const Recordset& recordset) {
  if (!recordset.state_) return 0;
  const size_t count = CountRecords(*recordset.state_);
  return count > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(count);
}

int32_t FieldCount(const Recordset& recordset) {
  return recordset.state_ ? static_cast<int32_t>(recordset.state_->column_count) : 0;
}

std::string FieldText(const Recordset& recordset, int32_t position) {
  const Cell* cell = CurrentField(recordset.state_.get(), position);
  if (cell == nullptr || cell->type == FieldValue::Type::kNull) return common::NumberText(0);
  if (cell->type == FieldValue::Type::kText) return CellText(*recordset.state_, *cell);
  return common::NumberText(cell->number);
}

double FieldNumber(const Recordset& recordset, int32_t position) {
  const Cell* cell = CurrentField(recordset.state_.get(), position);
  if (cell == nullptr || cell->type == FieldValue::Type::kNull) return 0;
  if (cell->type == FieldValue::Type::kText) return -1;
  return cell->number;
}

double FieldLeadingNumber(const Recordset& recordset, int32_t position) {
  const Cell* cell = CurrentField(recordset.state_.get(), position);
  if (cell == nullptr || cell->type == FieldValue::Type::kNull) return 0;
  // A number is read from ASCII only, which both code pages hold alike.
  if (cell->type == FieldValue::Type::kText)
    return common::LeadingNumber(CellBytes(*recordset.state_, *cell));
  return common::NumberTextValue(cell->number);
}

std::optional<double> FieldExactNumber(const Recordset& recordset, int32_t position) {
  const Cell* cell = CurrentField(recordset.state_.get(), position);
  if (cell == nullptr || cell->type != FieldValue::Type::kNumber) return std::nullopt;
  if (!(std::fabs(cell->number) < 4503599627370496.0)) return std::nullopt;
  return cell->number;
}

void SetFieldByName(Recordset& recordset, std::string_view name, const SqlValue& value) {
  const int32_t position = FieldPosition(recordset, name);
  if (position >= 0) SetFieldAt(recordset, position, value);
}

int32_t FieldPosition(const Recordset& recordset, std::string_view name) {
  if (!recordset.state_) return -1;
  const std::vector<std::string>& names = recordset.state_->columns->names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoringAsciiCase(names[i], name)) return static_cast<int32_t>(i);
  }
  return -1;
}

using internal::ColumnKind;

void SetFieldAt(Recordset& recordset, int32_t position, const SqlValue& value) {
  RecordsetState* state = recordset.state_.get();
  if (state == nullptr || state->pending == RecordsetState::Pending::kNone || position < 0 ||
      static_cast<size_t>(position) >= state->column_count) {
    return;
  }
  const ColumnKind kind = state->columns->kinds[position];
  FieldValue& field = state->buffer[position];
  // No value, or a number for a column that keeps numbers: taken as it is, the field's text
  // storage kept for the next record.
  if (value.is_null() || (value.kind() == SqlValue::Kind::kNumber && kind != ColumnKind::kText)) {
    field.type = value.is_null() ? FieldValue::Type::kNull : FieldValue::Type::kNumber;
    field.number = value.is_null() ? 0 : value.number();
    field.text.clear();
    field.utf8 = false;
    field.borrowed = false;
  } else {
    field = ConvertForColumn(value, kind);
  }
  state->assigned[position] = 1;
}

void SetFieldUtf8At(Recordset& recordset, int32_t position, std::string_view utf8) {
  RecordsetState* state = recordset.state_.get();
  if (state == nullptr || state->pending == RecordsetState::Pending::kNone || position < 0 ||
      static_cast<size_t>(position) >= state->column_count) {
    return;
  }
  const ColumnKind kind = state->columns->kinds[position];
  if (kind != ColumnKind::kText && kind != ColumnKind::kAny) {
    SetFieldAt(recordset, position, common::Utf8ToCp1252(utf8));
    return;
  }
  FieldValue& value = state->buffer[position];
  value.type = FieldValue::Type::kText;
  value.number = 0;
  value.utf8 = true;
  // A new record's text is bound where it lies; a changed record keeps its own copy.
  value.borrowed = state->pending == RecordsetState::Pending::kAdd;
  if (value.borrowed) {
    value.view = utf8;
  } else {
    value.text.assign(utf8);
  }
  state->assigned[position] = 1;
}

void SkipRecords(Recordset& recordset, int32_t n) {
  for (int32_t i = 1; i < n && recordset.HasCurrent(); ++i) recordset.MoveNext();
}

int64_t GuideDatabaseOpenCountForTesting() { return open_calls; }

int64_t GuideDatabaseLiveCountForTesting() { return live_opens; }

int64_t StatementPrepareCountForTesting() { return internal::PrepareCount(); }

void ReleaseDatabaseLibrary() {
#ifdef _WIN32
  sqlite3_shutdown();
#endif
}

}  // namespace tvguide
