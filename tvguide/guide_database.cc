#include "tvguide/guide_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "common/code_page.h"
#include "common/date_time.h"
#include "common/number_text.h"
#include "tvguide/guide_schema.h"
#include "tvguide/jet_sql.h"

namespace tvguide {
namespace {

struct SqliteCloser {
  // close_v2 defers the close until statements still held by recordsets are finalized.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// How long an open waits for another process that holds the file locked.
constexpr int kBusyTimeoutMs = 3000;

std::atomic<int64_t> open_calls{0};
// Rises once an open has fully succeeded and falls in Commit or Rollback, whichever ends that
// open.
std::atomic<int64_t> live_opens{0};

// How a column takes assigned values, from its declared type.
enum class ColumnKind { kAny, kText, kNumber, kDate, kTime, kDateTime };

// A field value as held in a recordset; texts in Windows-1252.
struct FieldValue {
  enum class Type { kNull, kNumber, kText };
  Type type = Type::kNull;
  double number = 0;
  std::string text;
};

}  // namespace

namespace internal {

struct RecordsetState;

// Prepared statements kept for the next use of the same text, most recent last.
using StatementCache = std::vector<std::pair<std::string, StatementPtr>>;

struct Connection {
  std::string path;
  SqlitePtr db;
  StatementCache statements;  // idle statements of db (destroyed before it)
  bool reusable = true;       // false once a statement changed the connection itself
  // Recordsets whose statement has not been stepped to its end. They are read to their end before
  // this connection writes or ends its transaction, so that they keep the records of the moment
  // they were opened.
  std::vector<RecordsetState*> stepping;
  int write_error = SQLITE_OK;  // the result code of the first failed write

  void FinishReads();
  // Notes a failed write (the first one counts).
  void NoteWriteError(int rc) {
    if (write_error == SQLITE_OK) write_error = rc == SQLITE_OK ? SQLITE_ERROR : rc;
  }
  // False, noted as a failure, once SQLite has rolled the open's transaction back by itself.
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

struct RecordsetState {
  ~RecordsetState();

  std::shared_ptr<Connection> connection;
  bool updatable = false;
  std::string table;         // base table of an updatable recordset
  std::string quoted_table;  // the same as an SQL name in UTF-8
  std::vector<std::string> names;
  std::vector<ColumnKind> kinds;
  std::vector<Cell> cells;  // row_count rows of names.size() cells
  std::string texts;        // the bytes of every text cell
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
  std::vector<bool> assigned;

  // The INSERT of the last AddNew, reused while the same columns are assigned.
  std::vector<bool> insert_columns;
  StatementPtr insert;
};

}  // namespace internal

namespace {

using internal::Cell;
using internal::Connection;
using internal::RecordsetState;
using internal::StatementCache;

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    bool match = true;
    for (size_t j = 0; j < part.size() && match; ++j) {
      char c = text[i + j];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      match = c == part[j];
    }
    if (match) return true;
  }
  return false;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

ColumnKind KindOfDeclaredType(const char* declared) {
  if (declared == nullptr) return ColumnKind::kAny;
  const std::string_view type(declared);
  if (ContainsIgnoringCase(type, "DATETIME") || ContainsIgnoringCase(type, "TIMESTAMP")) {
    return ColumnKind::kDateTime;
  }
  if (ContainsIgnoringCase(type, "DATE")) return ColumnKind::kDate;
  if (ContainsIgnoringCase(type, "TIME")) return ColumnKind::kTime;
  if (ContainsIgnoringCase(type, "CHAR") || ContainsIgnoringCase(type, "TEXT") ||
      ContainsIgnoringCase(type, "CLOB") || ContainsIgnoringCase(type, "MEMO")) {
    return ColumnKind::kText;
  }
  if (type.empty()) return ColumnKind::kAny;
  return ColumnKind::kNumber;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole number text with surrounding blanks ("  12", "-3", " .5", "+2e3"); nullopt otherwise.
std::optional<double> ParseNumberText(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Up to max_digits decimal digits at text[pos]; advances pos.
std::optional<int> TakeDigits(std::string_view text, size_t& pos, size_t min_digits,
                              size_t max_digits) {
  int value = 0;
  size_t count = 0;
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  return value;
}

// "dd/mm/yyyy", day first.
std::optional<double> ParseDateText(std::string_view text) {
  size_t pos = 0;
  const auto day = TakeDigits(text, pos, 1, 2);
  if (!day || pos >= text.size() || text[pos++] != '/') return std::nullopt;
  const auto month = TakeDigits(text, pos, 1, 2);
  if (!month || pos >= text.size() || text[pos++] != '/') return std::nullopt;
  const auto year = TakeDigits(text, pos, 4, 4);
  if (!year || pos != text.size()) return std::nullopt;
  common::SystemTime fields;
  fields.wYear = static_cast<uint16_t>(*year);
  fields.wMonth = static_cast<uint16_t>(*month);
  fields.wDay = static_cast<uint16_t>(*day);
  return common::SystemTimeToOleDate(fields);
}

// "hh:mm:ss" or "hh:mm" as a fraction of a day.
std::optional<double> ParseTimeText(std::string_view text) {
  size_t pos = 0;
  const auto hour = TakeDigits(text, pos, 1, 2);
  if (!hour || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  const auto minute = TakeDigits(text, pos, 1, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  if (pos < text.size()) {
    if (text[pos++] != ':') return std::nullopt;
    const auto taken = TakeDigits(text, pos, 1, 2);
    if (!taken || pos != text.size()) return std::nullopt;
    second = *taken;
  }
  if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  return (*hour * 3600 + *minute * 60 + second) / 86400.0;
}

// A date, a time, or a date and a time separated by blanks; a number text as a day count.
std::optional<double> ParseDateTimeText(std::string_view text) {
  text = TrimBlanks(text);
  if (const auto number = ParseNumberText(text)) return number;
  if (text.find('/') == std::string_view::npos) return ParseTimeText(text);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return ParseDateText(text);
  const auto date = ParseDateText(text.substr(0, blank));
  const auto time = ParseTimeText(TrimBlanks(text.substr(blank)));
  if (!date || !time) return std::nullopt;
  // Day counts before 1899-12-30 carry their time of day as a positive fraction past the sign.
  return *date >= 0 ? *date + *time : *date - *time;
}

// A number as a text column stores it: its digits without the leading blank, "0.5" for a half.
std::string NumberAsText(double number) {
  const std::string text = common::NumberTextTrimmed(number);
  const bool negative = !text.empty() && text[0] == '-';
  const size_t digits = negative ? 1 : 0;
  if (text.size() <= digits || text[digits] != '.') return text;
  std::string with_zero = negative ? "-0" : "0";
  with_zero.append(text, digits, std::string::npos);
  return with_zero;
}

FieldValue NumberValue(double number) {
  FieldValue value;
  value.type = FieldValue::Type::kNumber;
  value.number = number;
  return value;
}

FieldValue TextValue(std::string text) {
  FieldValue value;
  value.type = FieldValue::Type::kText;
  value.text = std::move(text);
  return value;
}

// The value a column of the kind holds after the assignment; no value when it cannot be taken.
FieldValue ConvertForColumn(const SqlValue& value, ColumnKind kind) {
  if (value.is_null()) return FieldValue();
  const bool is_text = value.kind() == SqlValue::Kind::kText;
  switch (kind) {
    case ColumnKind::kAny:
      return is_text ? TextValue(value.text()) : NumberValue(value.number());
    case ColumnKind::kText:
      return is_text ? TextValue(value.text()) : TextValue(NumberAsText(value.number()));
    case ColumnKind::kNumber: {
      if (!is_text) return NumberValue(value.number());
      const auto number = ParseNumberText(value.text());
      return number ? NumberValue(*number) : FieldValue();
    }
    case ColumnKind::kDate:
    case ColumnKind::kTime:
    case ColumnKind::kDateTime: {
      if (!is_text) return NumberValue(value.number());
      const auto number = ParseDateTimeText(value.text());
      return number ? NumberValue(*number) : FieldValue();
    }
  }
  return FieldValue();
}

bool IsWhole(double number) {
  return std::nearbyint(number) == number && std::fabs(number) < 9.0e15;
}

// Binds one value; texts go in as UTF-8, whole numbers as integers so that they compare with
// text columns as their digits.
void BindValue(sqlite3_stmt* statement, int index, const FieldValue& value, ColumnKind kind) {
  switch (value.type) {
    case FieldValue::Type::kNull:
      sqlite3_bind_null(statement, index);
      return;
    case FieldValue::Type::kNumber: {
      const bool day_count =
          kind == ColumnKind::kDate || kind == ColumnKind::kTime || kind == ColumnKind::kDateTime;
      if (!day_count && IsWhole(value.number)) {
        sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value.number));
      } else {
        sqlite3_bind_double(statement, index, value.number);
      }
      return;
    }
    case FieldValue::Type::kText: {
      const std::string& text = value.text;
      bool ascii = true;
      for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (ascii) {  // the same bytes in UTF-8
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return;
      }
      const std::string utf8 = common::Cp1252ToUtf8(text);
      sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                        SQLITE_TRANSIENT);
      return;
    }
  }
}

FieldValue FromSqlValue(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::kNull:
      return FieldValue();
    case SqlValue::Kind::kText:
      return TextValue(value.text());
    case SqlValue::Kind::kNumber:
      return NumberValue(value.number());
  }
  return FieldValue();
}

void BindAll(sqlite3_stmt* statement, const std::vector<SqlValue>& bound) {
  const int parameters = sqlite3_bind_parameter_count(statement);
  for (int i = 0; i < parameters && i < static_cast<int>(bound.size()); ++i) {
    BindValue(statement, i + 1, FromSqlValue(bound[i]), ColumnKind::kAny);
  }
}

StatementPtr Prepare(sqlite3* db, std::string_view sql_utf8) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql_utf8.data(), static_cast<int>(sql_utf8.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return StatementPtr(raw);  // null for an empty statement
}

// Statements that a connection keeps prepared between uses; the texts of the meters' lookups
// repeat, each show query's text is new.
constexpr size_t kCachedStatements = 8;

StatementPtr TakeStatement(Connection& connection, std::string_view sql_utf8) {
  StatementCache& cache = connection.statements;
  for (auto it = cache.end(); it != cache.begin();) {
    --it;
    if (it->first == sql_utf8) {
      StatementPtr statement = std::move(it->second);
      cache.erase(it);
      return statement;
    }
  }
  return Prepare(connection.db.get(), sql_utf8);
}

void GiveStatement(Connection& connection, std::string sql_utf8, StatementPtr statement) {
  if (!statement || !connection.db) return;
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
  StatementCache& cache = connection.statements;
  cache.emplace_back(std::move(sql_utf8), std::move(statement));
  if (cache.size() > kCachedStatements) cache.erase(cache.begin());
}

// Runs a statement without values to its end through the cache; false on any failure.
bool RunCached(Connection& connection, const char* sql_utf8) {
  StatementPtr statement = TakeStatement(connection, sql_utf8);
  if (!statement) return false;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  GiveStatement(connection, sql_utf8, std::move(statement));
  return rc == SQLITE_DONE;
}

// Runs a statement to its end; false on any failure.
bool Run(sqlite3* db, std::string_view sql_utf8, const std::vector<SqlValue>& bound = {}) {
  StatementPtr statement = Prepare(db, sql_utf8);
  if (!statement) return false;
  BindAll(statement.get(), bound);
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// One text column of every row of a query with one bound text.
std::vector<std::string> QueryTexts(sqlite3* db, std::string_view sql_utf8,
                                    std::string_view bound_utf8, int column) {
  std::vector<std::string> texts;
  StatementPtr statement = Prepare(db, sql_utf8);
  if (!statement) return texts;
  sqlite3_bind_text(statement.get(), 1, bound_utf8.data(), static_cast<int>(bound_utf8.size()),
                    SQLITE_TRANSIENT);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.get(), column);
    texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  return texts;
}

// How many of the guide's tables the file holds; nullopt when it cannot be read (no database,
// locked beyond the busy timeout).
std::optional<int> CountGuideTables(Connection& connection) {
  constexpr const char* kTables = "SELECT name FROM sqlite_master WHERE type = 'table'";
  StatementPtr statement = TakeStatement(connection, kTables);
  if (!statement) return std::nullopt;
  int count = 0;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char* raw = sqlite3_column_text(statement.get(), 0);
    const std::string_view name = raw ? reinterpret_cast<const char*>(raw) : "";
    for (std::string_view table : kGuideTables) {
      // SQLite keeps a table name in the case it was created with but matches it in any case, so
      // "config" has to count as Config.
      if (EqualsIgnoringAsciiCase(name, table)) ++count;
    }
  }
  GiveStatement(connection, kTables, std::move(statement));
  // The loop also ends on an error. A partial count must not pass for a real one: a wrong 0 would
  // make EnsureGuideTables create tables in a file that has them.
  if (rc != SQLITE_DONE) return std::nullopt;
  return count;
}

// Gives a file that holds none of the guide's tables all of them. False when it cannot.
bool EnsureGuideTables(Connection& connection) {
  const std::optional<int> count = CountGuideTables(connection);
  if (!count) return false;
  // One known table is enough to treat the file as a guide; tables that are absent from it are not
  // added.
  if (*count > 0) return true;
  sqlite3* db = connection.db.get();
  // Callers are already inside BEGIN, which cannot be nested; a savepoint can, and it lets a
  // failed schema be undone without ending their transaction.
  if (!Run(db, "SAVEPOINT guide_schema")) return false;
  for (std::string_view statement : GuideSchemaStatements()) {
    if (!Run(db, statement)) {
      // ROLLBACK TO undoes the tables made so far but leaves the savepoint standing, so RELEASE
      // has to follow.
      Run(db, "ROLLBACK TO guide_schema");
      Run(db, "RELEASE guide_schema");
      return false;
    }
  }
  return Run(db, "RELEASE guide_schema");
}

// The sqlite3 file name of a path; a relative path that looks like a URI stays a file name.
std::string SqliteFileName(const std::string& path) {
  // The rfind from position 0 is a prefix test: "file:tv.mdb" becomes "./file:tv.mdb", which names
  // the same file and no longer starts like a URI.
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

SqlitePtr OpenFile(const std::string& path, int flags) {
  if (path.empty()) return nullptr;  // sqlite3 would open a temporary database
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(SqliteFileName(path).c_str(), &raw, flags, nullptr);
  SqlitePtr db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

// Connections of closed opens, kept for the next open of the same file: a new connection reads
// and parses the file's whole schema before its first query, which costs more than the meters'
// queries themselves. An idle connection holds no lock and no transaction; each open still is
// one transaction of its own, and SQLite checks at its start whether the file changed since.
class IdleConnections {
 public:
  ~IdleConnections() { Forget(); }

  // A kept connection to the file at path, with its prepared statements; false when there is
  // none or the file is no longer the one it was opened on (deleted, replaced).
  bool Take(const std::string& path, Connection& connection) {
    std::lock_guard lock(mutex_);
    if (owner_ != getpid()) {
      LeaveToParent();
      owner_ = getpid();
    }
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (it->path != path) {
        ++it;
        continue;
      }
      int moved = 1;
      const bool same_file =
          sqlite3_file_control(it->db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
          moved == 0;
      if (same_file) {
        connection.db = std::move(it->db);
        connection.statements = std::move(it->statements);
        idle_.erase(it);
        return true;
      }
      it = idle_.erase(it);
    }
    return false;
  }

  // Keeps the connection of a finished open, unless statements other than its cached ones are
  // still prepared on it (a recordset that outlives its open).
  void Give(const std::string& path, Connection& connection) {
#ifdef _WIN32
    // A kept connection holds the file open, and on Windows an open file can be neither
    // replaced nor deleted: the user's or the grabber's new guide file would be refused.
    static_cast<void>(path);
    static_cast<void>(connection);
    return;
#endif
    sqlite3* db = connection.db.get();
    if (db == nullptr || !connection.reusable || !sqlite3_get_autocommit(db)) return;
    // A file that opened read-only may be writable by the next open.
    if (sqlite3_db_readonly(db, "main") != 0) return;
    size_t prepared = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
      ++prepared;
    }
    if (prepared != connection.statements.size()) return;
    std::lock_guard lock(mutex_);
    if (owner_ != getpid()) return;
    idle_.push_back(Idle{path, std::move(connection.db), std::move(connection.statements)});
    if (idle_.size() > kKept) idle_.erase(idle_.begin());
  }

 private:
  // Enough for the nested opens of a meter's lookup.
  static constexpr size_t kKept = 4;
  struct Idle {
    std::string path;
    SqlitePtr db;
    StatementCache statements;
  };
  void Forget() {
    std::lock_guard lock(mutex_);
    if (owner_ != getpid()) LeaveToParent();
    idle_.clear();
  }
  // A forked child neither uses nor closes the connections it inherited: they are its parent's.
  void LeaveToParent() {
    for (Idle& idle : idle_) {
      for (auto& [sql, statement] : idle.statements) static_cast<void>(statement.release());
      static_cast<void>(idle.db.release());
    }
    idle_.clear();
  }

  std::mutex mutex_;
  pid_t owner_ = getpid();
  std::vector<Idle> idle_;
};

IdleConnections& Idle() {
  static IdleConnections idle;
  return idle;
}

// After the open's transaction: the connection is kept for the next open or closed.
void EndConnection(Connection& connection) {
  Idle().Give(connection.path, connection);
  connection.statements.clear();
  connection.db.reset();
}

// Statements whose effect outlives the open on its connection (settings, attached files,
// temporary tables): such a connection is closed rather than kept for the next open.
bool ChangesTheConnection(std::string_view sql) {
  auto letter = [&](size_t at) {
    const char c = sql[at];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  std::string_view words[2];
  size_t pos = 0;
  for (std::string_view& word : words) {
    while (pos < sql.size() && !letter(pos)) ++pos;
    const size_t begin = pos;
    while (pos < sql.size() && letter(pos)) ++pos;
    word = sql.substr(begin, pos - begin);
  }
  return EqualsIgnoringAsciiCase(words[0], "PRAGMA") ||
         EqualsIgnoringAsciiCase(words[0], "ATTACH") ||
         EqualsIgnoringAsciiCase(words[0], "DETACH") ||
         (EqualsIgnoringAsciiCase(words[0], "CREATE") &&
          (EqualsIgnoringAsciiCase(words[1], "TEMP") ||
           EqualsIgnoringAsciiCase(words[1], "TEMPORARY")));
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// SELECT * INTO target FROM source: target gets source's definition, indexes included, and its
// rows. An existing target or a missing source leaves everything as it was. The result code of
// a statement that failed on the way, else SQLITE_OK.
int SelectInto(sqlite3* db, const JetStatement& statement, const std::vector<SqlValue>& bound) {
  const std::string target = common::Cp1252ToUtf8(statement.target);
  const std::string source = common::Cp1252ToUtf8(statement.source);
  if (!QueryTexts(db, "SELECT name FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", target, 0)
           .empty()) {
    return SQLITE_OK;
  }
  const std::vector<std::string> table_sql = QueryTexts(
      db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", source,
      0);
  if (table_sql.size() != 1) return SQLITE_OK;
  const std::optional<std::string> create = RenameCreateTable(table_sql[0], target);
  if (!create) return SQLITE_OK;

  if (!Run(db, "SAVEPOINT select_into")) return sqlite3_extended_errcode(db);
  bool ok = Run(db, *create);
  // Automatic indexes of UNIQUE constraints have no text; the table definition brings them.
  StatementPtr indexes = Prepare(db,
                                 "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                 "tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL");
  ok = ok && indexes != nullptr;
  if (ok) {
    sqlite3_bind_text(indexes.get(), 1, source.data(), static_cast<int>(source.size()),
                      SQLITE_TRANSIENT);
    std::vector<std::pair<std::string, std::string>> found;
    while (sqlite3_step(indexes.get()) == SQLITE_ROW) {
      found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 1)));
    }
    indexes.reset();
    for (auto& [name, sql] : found) {
      // EmptyT_ID_sDatum_sZeit becomes TVDaten_ID_sDatum_sZeit.
      std::string new_name = target;
      if (StartsWithIgnoringCase(name, source)) {
        new_name.append(name, source.size(), std::string::npos);
      } else {
        new_name += '_';
        new_name += name;
      }
      const std::optional<std::string> index = RenameCreateIndex(sql, new_name, target);
      ok = ok && index && Run(db, *index);
    }
  }
  if (ok) {
    std::string copy =
        "INSERT INTO " + QuoteIdentifier(target) + " SELECT * FROM " + QuoteIdentifier(source);
    if (!statement.rest.empty()) {
      copy += ' ';
      copy += common::Cp1252ToUtf8(statement.rest);
    }
    ok = Run(db, copy, bound);
  }
  const int rc = ok ? SQLITE_OK : sqlite3_extended_errcode(db);
  if (!ok) Run(db, "ROLLBACK TO select_into");
  Run(db, "RELEASE select_into");
  return rc;
}

bool IsAscii(std::string_view text) {
  unsigned char seen = 0;
  for (char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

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
      const unsigned char* text = sqlite3_column_text(statement, column);
      const int size = sqlite3_column_bytes(statement, column);
      AppendText(state, cell,
                 std::string_view(reinterpret_cast<const char*>(text), text ? size : 0), true);
      return;
    }
    default:
      return;
  }
}

void StopStepping(RecordsetState& state) {
  if (!state.connection) {
    state.statement.reset();
    return;
  }
  std::erase(state.connection->stepping, &state);
  if (state.statement) {
    GiveStatement(*state.connection, std::move(state.statement_sql), std::move(state.statement));
  }
}

// Runs a counted query again up to the first record not fetched yet.
bool Rewind(RecordsetState& state) {
  sqlite3_stmt* statement = state.statement.get();
  state.counted = false;
  sqlite3_reset(statement);
  for (size_t i = 0; i < state.row_count; ++i) {
    if (sqlite3_step(statement) != SQLITE_ROW) {
      StopStepping(state);
      return false;
    }
  }
  return true;
}

// Steps the query once; a record found joins the fetched ones. SQLITE_ROW, SQLITE_DONE or the
// error; after anything but SQLITE_ROW the query is finished.
int FetchRecord(RecordsetState& state) {
  if (!state.statement) return SQLITE_DONE;
  if (state.counted && !Rewind(state)) return SQLITE_DONE;
  sqlite3_stmt* statement = state.statement.get();
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW) {
    StopStepping(state);
    return rc;
  }
  const int count = static_cast<int>(state.names.size()) + state.first_column;
  for (int i = state.first_column; i < count; ++i) AppendColumn(state, statement, i);
  if (state.updatable) state.rowids.push_back(sqlite3_column_int64(statement, 0));
  ++state.row_count;
  return rc;
}

// Fetches up to record index; true when it exists.
bool HasRecord(RecordsetState& state, size_t index) {
  if (state.counted && index >= state.total) return false;
  while (index >= state.row_count && state.statement) FetchRecord(state);
  return index < state.row_count;
}

void FetchAll(RecordsetState& state) {
  while (state.statement) FetchRecord(state);
}

// Records a caller usually reads right after asking for the count (the first shows of a list).
constexpr size_t kFetchedBeforeCounting = 16;

// The number of records. Past the first few, records are counted rather than fetched: reading
// every column of every record costs more than the query.
size_t CountRecords(RecordsetState& state) {
  if (state.counted) return state.total;
  HasRecord(state, kFetchedBeforeCounting - 1);
  if (!state.statement) return state.row_count;
  sqlite3_stmt* statement = state.statement.get();
  size_t more = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) ++more;
  if (rc != SQLITE_DONE || more == 0) {
    StopStepping(state);
    return state.row_count;
  }
  state.counted = true;
  state.total = state.row_count + more;
  return state.total;
}

const Cell* CellAt(RecordsetState& state, size_t row, size_t column) {
  return &state.cells[row * state.names.size() + column];
}

std::string CellText(const RecordsetState& state, const Cell& cell) {
  const std::string_view text(state.texts.data() + cell.offset, cell.size);
  if (cell.utf8 && !IsAscii(text)) return common::Utf8ToCp1252(text);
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

void StoreCell(RecordsetState& state, size_t row, size_t column, const FieldValue& value) {
  Cell& cell = state.cells[row * state.names.size() + column];
  cell = Cell();
  cell.type = value.type;
  cell.number = value.number;
  if (value.type == FieldValue::Type::kText) AppendText(state, cell, value.text, false);
}

const Cell* CurrentField(RecordsetState* state, int32_t position) {
  if (state == nullptr || position < 0 || static_cast<size_t>(position) >= state->names.size() ||
      !HasRecord(*state, state->current)) {
    return nullptr;
  }
  return CellAt(*state, state->current, static_cast<size_t>(position));
}

bool Writable(const RecordsetState& state) {
  return state.updatable && state.connection && state.connection->db;
}

}  // namespace

namespace internal {

RecordsetState::~RecordsetState() { StopStepping(*this); }

void Connection::FinishReads() {
  while (!stepping.empty()) FetchAll(*stepping.back());
}

}  // namespace internal

namespace {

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

// Leaving a scope commits, even on an early return. Work that is to be discarded needs an explicit
// Rollback first.
GuideDatabase::~GuideDatabase() { Close(); }

// The moved-from object is left without a connection, so its destructor commits nothing and
// live_opens is not lowered twice.
GuideDatabase::GuideDatabase(GuideDatabase&& other) noexcept
    : connection_(std::move(other.connection_)) {}

GuideDatabase& GuideDatabase::operator=(GuideDatabase&& other) noexcept {
  if (this != &other) {
    // Commits the work of the open being replaced; its failure, if there is one, is lost here. The
    // self-assignment test keeps this from closing the very connection that is to be kept.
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
    // Recordsets may still be partway through their queries. They fetch the rest now, while the
    // transaction still shows them the state they were opened on.
    connection_->FinishReads();
    sqlite3* db = connection_->db.get();
    if (!connection_->InTransaction()) {
      // Rolled back by SQLite: nothing of the open is in the file.
    } else if (!RunCached(*connection_, "COMMIT")) {
      // The error code is read before ROLLBACK runs, as the next call on the connection would
      // overwrite it. A COMMIT that fails, for instance on a locked file, can leave the
      // transaction open, hence the ROLLBACK.
      connection_->NoteWriteError(sqlite3_extended_errcode(db));
      Run(db, "ROLLBACK");
    }
    // Covers failures of earlier writes as well as of the COMMIT itself, and is copied before
    // EndConnection gives the connection up.
    rc = connection_->write_error;
    EndConnection(*connection_);
    --live_opens;
  }
  // Drops only this object's share; recordsets still open hold their own.
  connection_.reset();
  return WriteFailureOf(rc);
}

WriteFailure GuideDatabase::write_failure() const {
  return connection_ ? WriteFailureOf(connection_->write_error) : WriteFailure::kNone;
}

void GuideDatabase::Rollback() {
  if (!connection_) return;
  if (connection_->db) {
    connection_->FinishReads();
    sqlite3* db = connection_->db.get();
    // Autocommit is on again when SQLite has already rolled back by itself, and a second ROLLBACK
    // would only fail.
    if (!sqlite3_get_autocommit(db)) Run(db, "ROLLBACK");
    EndConnection(*connection_);
    --live_opens;
  }
  connection_.reset();
}

void GuideDatabase::TableDefsDelete(std::string_view table_name) {
  if (!IsOpen()) return;
  // SQLite refuses to drop a table while a query on the connection is still running, so open reads
  // are completed first.
  connection_->FinishReads();
  // Without a transaction the DROP would be committed on its own, outside the open's
  // all-or-nothing work.
  if (!connection_->InTransaction()) return;
  sqlite3* db = connection_->db.get();
  if (!Run(db, "DROP TABLE IF EXISTS " + QuoteIdentifier(common::Cp1252ToUtf8(table_name)))) {
    connection_->NoteWriteError(sqlite3_extended_errcode(db));
  }
}

// ---- Recordset ----

Recordset::Recordset() = default;
// Defined here and not in the header because deleting through unique_ptr needs the full
// RecordsetState, which the header only declares.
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
  // Stops one place past the last record: with three records current goes 0, 1, 2, 3 and then
  // stays at 3. A call made there leaves a pending AddNew or Edit alone.
  if (!state_ || !HasRecord(*state_, state_->current)) return;
  state_->pending = RecordsetState::Pending::kNone;
  ++state_->current;
}

void Recordset::AddNew() {
  if (!state_ || !Writable(*state_)) return;
  state_->pending = RecordsetState::Pending::kAdd;
  state_->buffer.assign(state_->names.size(), FieldValue());
  // assigned marks the columns set since AddNew. Update names only those in the INSERT, so the
  // others get the table's defaults instead of an explicit NULL.
  state_->assigned.assign(state_->names.size(), false);
}

void Recordset::Edit() {
  if (!state_ || !Writable(*state_) || !HasCurrent()) return;
  state_->pending = RecordsetState::Pending::kEdit;
  state_->buffer.clear();
  // The buffer starts with the record's present values, but no column counts as assigned, so
  // Update writes just the fields set after this.
  for (size_t i = 0; i < state_->names.size(); ++i) {
    state_->buffer.push_back(CellValue(*state_, *CellAt(*state_, state_->current, i)));
  }
  state_->assigned.assign(state_->names.size(), false);
}

// Builds an INSERT or UPDATE from the assigned columns alone and binds the buffered values in
// column order. A failure is noted on the connection and the call returns normally.
void Recordset::Update() {
  if (!state_) return;
  RecordsetState& state = *state_;
  const RecordsetState::Pending pending =
      std::exchange(state.pending, RecordsetState::Pending::kNone);
  if (pending == RecordsetState::Pending::kNone || !Writable(state)) return;
  state.connection->FinishReads();
  if (!state.connection->InTransaction()) return;
  sqlite3* db = state.connection->db.get();
  const std::string& table = state.quoted_table;

  std::vector<size_t> columns;
  for (size_t i = 0; i < state.assigned.size(); ++i) {
    if (state.assigned[i]) columns.push_back(i);
  }

  if (pending == RecordsetState::Pending::kAdd) {
    // The prepared INSERT is kept for the next record with the same set of assigned columns.
    // Columns A and C out of A, B, C give "(A, C) VALUES (?, ?)"; the order in which they were set
    // does not matter, but adding B forces a new statement.
    if (!state.insert || state.assigned != state.insert_columns) {
      std::string sql = "INSERT INTO " + table;
      if (columns.empty()) {
        // SQLite does not accept an empty column list, so a record without assigned fields takes
        // this form.
        sql += " DEFAULT VALUES";
      } else {
        std::string names, marks;
        for (size_t column : columns) {
          if (!names.empty()) {
            names += ", ";
            marks += ", ";
          }
          names += QuoteIdentifier(common::Cp1252ToUtf8(state.names[column]));
          marks += '?';
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
      }
      state.insert = Prepare(db, sql);
      state.insert_columns = state.assigned;
    }
    if (!state.insert) {
      state.connection->NoteWriteError(sqlite3_extended_errcode(db));
      return;
    }
    sqlite3_stmt* insert = state.insert.get();
    // Values can be bound only to a statement that is not in the middle of a run.
    sqlite3_reset(insert);
    for (size_t i = 0; i < columns.size(); ++i) {
      // SQLite counts parameters from 1, the columns vector from 0.
      BindValue(insert, static_cast<int>(i + 1), state.buffer[columns[i]], state.kinds[columns[i]]);
    }
    const int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) state.connection->NoteWriteError(rc);
    sqlite3_reset(insert);
    // Bindings survive a reset; clearing them keeps this record's values from staying in the kept
    // statement.
    sqlite3_clear_bindings(insert);
    return;
  }

  // An edit that set no field has nothing to store, and a position at or past row_count has no
  // rowid.
  if (columns.empty() || state.current >= state.row_count) return;
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(common::Cp1252ToUtf8(state.names[columns[i]])) + " = ?";
  }
  sql += " WHERE _rowid_ = ?";
  StatementPtr update = Prepare(db, sql);
  if (!update) {
    state.connection->NoteWriteError(sqlite3_extended_errcode(db));
    return;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    BindValue(update.get(), static_cast<int>(i + 1), state.buffer[columns[i]],
              state.kinds[columns[i]]);
  }
  // The rowid takes the mark after the SET values: with two columns assigned they are 1 and 2 and
  // the rowid is 3.
  sqlite3_bind_int64(update.get(), static_cast<int>(columns.size() + 1),
                     state.rowids[state.current]);
  if (const int rc = sqlite3_step(update.get()); rc != SQLITE_DONE) {
    state.connection->NoteWriteError(rc);
    return;
  }
  // An updatable recordset does not run its query again, so the new values are copied into its
  // records for later reads, and only once the UPDATE has succeeded.
  for (size_t column : columns) StoreCell(state, state.current, column, state.buffer[column]);
}

void Recordset::Close() { state_.reset(); }

// ---- Operations ----

GuideDatabase OpenGuideDatabase(const std::string& path) {
  ++open_calls;
  GuideDatabase database;
  auto connection = std::make_shared<Connection>();
  connection->path = path;
  if (!Idle().Take(path, *connection)) {
    connection->db = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!connection->db) return database;
  }
  // A failed open is not kept: the file closes with the connection.
  if (!RunCached(*connection, "BEGIN") || !EnsureGuideTables(*connection)) return database;
  database.connection_ = std::move(connection);
  ++live_opens;
  return database;
}

bool CreateGuideDatabaseFile(const std::string& path) {
  SqlitePtr db = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return false;
  if (!Run(db.get(), "BEGIN")) return false;
  // EnsureGuideTables works on a Connection, so the handle is wrapped in a local one. This is not
  // an open in the sense of live_opens.
  Connection connection;
  connection.db = std::move(db);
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
  const std::string sql_utf8 = common::Cp1252ToUtf8(sql);
  // A statement that alters the connection's own state would affect whoever got the connection
  // next, so it is marked as not reusable.
  if (ChangesTheConnection(sql_utf8)) database.connection_->reusable = false;

  auto state = std::make_unique<RecordsetState>();
  StatementPtr statement;
  if (kind == kDynaset) {
    // A single-table query is rewritten to return the rowid ahead of its own columns, which Update
    // needs to find the record. If there is no such form or it cannot be prepared, the original
    // query runs and the recordset is not updatable.
    if (std::optional<SingleTableQuery> single = AsSingleTableQuery(sql_utf8)) {
      statement = TakeStatement(*database.connection_, single->sql_with_rowid);
      // Moved only after TakeStatement has used the text; if no statement came back, the fallback
      // below overwrites it.
      state->statement_sql = std::move(single->sql_with_rowid);
      if (statement) {
        state->updatable = true;
        state->table = common::Utf8ToCp1252(single->table);
        state->quoted_table = QuoteIdentifier(single->table);
      }
    }
  }
  if (!statement) {
    statement = TakeStatement(*database.connection_, sql_utf8);
    state->statement_sql = sql_utf8;
  }
  // Action statements are for ExecuteSql; a recordset only reads.
  if (!statement || !sqlite3_stmt_readonly(statement.get())) return recordset;
  BindAll(statement.get(), bound);

  // Skips the added rowid, so field positions are the same for both kinds of recordset.
  state->first_column = state->updatable ? 1 : 0;
  const int count = sqlite3_column_count(statement.get());
  for (int i = state->first_column; i < count; ++i) {
    const char* name = sqlite3_column_name(statement.get(), i);
    state->names.push_back(common::Utf8ToCp1252(name ? name : ""));
    state->kinds.push_back(KindOfDeclaredType(sqlite3_column_decltype(statement.get(), i)));
  }
  state->statement = std::move(statement);
  state->connection = database.connection_;
  // A query that fails gives no recordset. An updatable recordset reads every record now, so that
  // its own changes never meet its query; a read-only one reads the rest as it is asked for.
  int rc;
  // A read-only recordset leaves after one fetch; an updatable one goes on until the query is done
  // or fails.
  do {
    rc = FetchRecord(*state);
  } while (rc == SQLITE_ROW && state->updatable);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return recordset;
  // A statement still present has records left to fetch. The list lets FinishReads reach it; the
  // pointer stays good when the Recordset is moved, since the state itself keeps its place on the
  // heap.
  if (state->statement) database.connection_->stepping.push_back(state.get());
  state->current = 0;
  recordset.state_ = std::move(state);
  return recordset;
}

// Translates Jet forms first, then finishes open reads so that snapshots keep the records from
// before this change. A SELECT INTO goes its own way through SelectInto; other statements run
// directly.
void ExecuteSql(GuideDatabase& database, std::string_view sql, const std::vector<SqlValue>& bound) {
  if (!database.IsOpen()) return;
  sqlite3* db = database.connection_->db.get();
  const JetStatement statement = TranslateJetSql(sql);
  database.connection_->FinishReads();
  if (ChangesTheConnection(statement.sql)) database.connection_->reusable = false;
  if (!database.connection_->InTransaction()) return;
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
  // Clamps at 2147483647 instead of letting the cast wrap to a negative count.
  return count > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(count);
}

int32_t FieldCount(const Recordset& recordset) {
  return recordset.state_ ? static_cast<int32_t>(recordset.state_->names.size()) : 0;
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
  // Texts are not parsed here: even "12" gives -1.
  if (cell->type == FieldValue::Type::kText) return -1;
  return cell->number;
}

void SetFieldByName(Recordset& recordset, std::string_view name, const SqlValue& value) {
  if (!recordset.state_) return;
  const std::vector<std::string>& names = recordset.state_->names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoringAsciiCase(names[i], name)) {
      SetFieldAt(recordset, static_cast<int32_t>(i), value);
      return;
    }
  }
}

void SetFieldAt(Recordset& recordset, int32_t position, const SqlValue& value) {
  RecordsetState* state = recordset.state_.get();
  // Fields can be set only between AddNew or Edit and Update. The sign is tested before the cast,
  // which would turn a negative position into a huge one.
  if (state == nullptr || state->pending == RecordsetState::Pending::kNone || position < 0 ||
      static_cast<size_t>(position) >= state->names.size()) {
    return;
  }
  // Conversion happens at assignment, so the buffer already holds the column's kind of value.
  // Setting a field twice keeps the later value.
  state->buffer[position] = ConvertForColumn(value, state->kinds[position]);
  state->assigned[position] = true;
}

void SkipRecords(Recordset& recordset, int32_t n) {
  // Counting starts at 1, so n = 3 moves twice. The loop ends with the records, however large n
  // is.
  for (int32_t i = 1; i < n && recordset.HasCurrent(); ++i) recordset.MoveNext();
}

int64_t GuideDatabaseOpenCountForTesting() { return open_calls; }

int64_t GuideDatabaseLiveCountForTesting() { return live_opens; }

}  // namespace tvguide
