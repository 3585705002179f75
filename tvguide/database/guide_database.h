// The guide database: the few operations every part of the TV guide plug-in uses on TV.mdb.
//
// The file is an SQLite 3 database; texts are stored as UTF-8 and cross this interface in
// Windows-1252. Callers follow one pattern: OpenGuideDatabase; OpenQuery or ExecuteSql; reads and
// writes; Recordset::Close; GuideDatabase::Close. A scope that ends closes what it opened.
//
// Nothing here reports an error. A missing file, an invalid statement, a move past the end or a
// read without a current record makes that step produce nothing: reads then give " 0" (FieldText)
// or 0 (FieldNumber), counts give 0, writes and closes do nothing. A missing file is never created.
//
// Each open ... Close reads one state of the file, and its writes are one transaction, committed
// at Close (or when the GuideDatabase is destroyed); a process that dies in between leaves the
// file as it was. An open that only reads begins no transaction: its read lasts from the open to
// Close and locks the file for no longer. The connection of a
// closed open serves the next open of the same file, which then need not read the schema again,
// nor check the guide's tables while no connection has changed the file.
#ifndef TVGUIDE_DATABASE_GUIDE_DATABASE_H_
#define TVGUIDE_DATABASE_GUIDE_DATABASE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tvguide/database/sql_value.h"

namespace tvguide {

// Recordset open kinds, the engine's type numbers.
// Read-only copy of the result: records are fetched as they are read, and the rest before the
// open writes or ends, so they are those of the moment the query ran.
inline constexpr int32_t kSnapshot = 4;
inline constexpr int32_t kDynaset = 2;  // updatable; single-table queries only

// Why the writes of an open did not all reach the file.
enum class WriteFailure {
  kNone,
  kReadOnly,  // the file or its folder cannot be written
  kDiskFull,
  kLocked,   // another connection held the file beyond the busy timeout
  kDamaged,  // the file turned out not to be a sound database
  kOther,    // any other failed statement, or the transaction lost after an I/O error
};

namespace internal {
struct Connection;
struct RecordsetState;
}  // namespace internal

class Recordset;

// One value of a record that AddRecord stores.
struct RecordValue {
  enum class Kind : uint8_t {
    kNull,
    kNumber,  // as SetFieldAt takes a number
    kUtf8,    // as SetFieldUtf8At takes a text
    kText,    // Windows-1252, as SetFieldAt takes a text
  };
  Kind kind = Kind::kNull;
  double number = 0;
  std::string_view text;
};

// What an open saw of the file, for keeping what was read from it. Two opens whose stamps are
// equal read the same contents: no connection, process or the open itself wrote in between.
// The stamp of an open that cannot tell equals no other.
class FileStamp {
 public:
  FileStamp() = default;
  FileStamp(uint64_t connection, int64_t data_version, uint64_t writes)
      : connection_(connection), data_version_(data_version), writes_(writes) {}
  bool operator==(const FileStamp& other) const {
    return connection_ != 0 && connection_ == other.connection_ &&
           data_version_ == other.data_version_ && writes_ == other.writes_;
  }

 private:
  uint64_t connection_ = 0;  // 0: unknown
  int64_t data_version_ = -1;
  uint64_t writes_ = 0;
};

// One open of the database file. Move-only; destroying it closes it.
class GuideDatabase {
 public:
  GuideDatabase();  // not open: every operation on it does nothing
  ~GuideDatabase();
  GuideDatabase(GuideDatabase&& other) noexcept;
  GuideDatabase& operator=(GuideDatabase&& other) noexcept;
  GuideDatabase(const GuideDatabase&) = delete;
  GuideDatabase& operator=(const GuideDatabase&) = delete;

  bool IsOpen() const;
  // Database.Close: commits the open's work and closes the file. Recordsets still open on it
  // keep the records they read but write nothing more.
  void Close();
  // Close that reports: kNone when every write of the open is in the file, else the first
  // failure (the open's other work is committed as Close does).
  WriteFailure Commit();
  // Discards the open's work and closes the file: the file stays as it was before the open.
  void Rollback();
  // The first write of this open that failed, kNone while all went in. Once SQLite has given up
  // the open's transaction (a full disk, an I/O error), later writes of the open are refused
  // rather than each committed on its own.
  WriteFailure write_failure() const;
  // The file as this open sees it now; it changes with each write of the open.
  FileStamp stamp() const;
  // Database.TableDefs.Delete: removes the table; a missing table is no error.
  void TableDefsDelete(std::string_view table_name);

 private:
  friend GuideDatabase OpenGuideDatabase(const std::string& path);
  friend class Recordset;
  friend Recordset OpenQuery(GuideDatabase& database, std::string_view sql, int32_t kind,
                             const std::vector<SqlValue>& bound);
  friend void ExecuteSql(GuideDatabase& database, std::string_view sql,
                         const std::vector<SqlValue>& bound);
  std::shared_ptr<internal::Connection> connection_;
};

// The result of one query with its current record (or none). Move-only; destroying it closes it.
class Recordset {
 public:
  Recordset();  // closed: reads " 0" / 0, counts 0
  ~Recordset();
  Recordset(Recordset&& other) noexcept;
  Recordset& operator=(Recordset&& other) noexcept;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool IsOpen() const;
  // True while a record is current.
  bool HasCurrent() const;

  void MoveFirst();
  // Past the last record no record is current.
  void MoveNext();
  // Starts a new record (kind 2 only); the fields set afterwards go into it; Update stores it.
  // The record that was current stays current; the stored record is not added to this
  // recordset's records (RecordCount stays as it was).
  // Moving to another record drops a pending AddNew or Edit.
  void AddNew();
  // Starts changing the current record (kind 2 only); Update stores the change.
  void Edit();
  // Stores the record begun with AddNew or Edit; without either it does nothing.
  void Update();
  void Close();

 private:
  friend Recordset OpenQuery(GuideDatabase& database, std::string_view sql, int32_t kind,
                             const std::vector<SqlValue>& bound);
  friend int32_t RecordCount(const Recordset& recordset);
  friend int32_t FieldCount(const Recordset& recordset);
  friend std::string FieldText(const Recordset& recordset, int32_t position);
  friend double FieldNumber(const Recordset& recordset, int32_t position);
  friend double FieldLeadingNumber(const Recordset& recordset, int32_t position);
  friend std::optional<double> FieldExactNumber(const Recordset& recordset, int32_t position);
  friend void SetFieldByName(Recordset& recordset, std::string_view name, const SqlValue& value);
  friend void SetFieldAt(Recordset& recordset, int32_t position, const SqlValue& value);
  friend void SetFieldUtf8At(Recordset& recordset, int32_t position, std::string_view utf8);
  friend int32_t FieldPosition(const Recordset& recordset, std::string_view name);
  friend void AddRecord(Recordset& recordset, std::span<const int32_t> positions,
                        std::span<const RecordValue> values);
  std::unique_ptr<internal::RecordsetState> state_;
};

// Opens an existing file read-write; a missing file gives a GuideDatabase that is not open (and
// no file). A file without tables (an empty file) gets all of the guide's; another program's
// database (tables, none of the guide's) does not open and is left as it is.
GuideDatabase OpenGuideDatabase(const std::string& path);

// Creates the file when missing and gives it the guide's tables when it holds no tables; an
// existing guide is left as it is. False when the file cannot be created, is no database or is
// another program's.
bool CreateGuideDatabaseFile(const std::string& path);

// Runs the query; "?" in sql take the bound values in order. Kind 4 (snapshot) or 2 (dynaset).
// The first record is current; RecordCount gives the full number of records.
Recordset OpenQuery(GuideDatabase& database, std::string_view sql, int32_t kind,
                    const std::vector<SqlValue>& bound = {});

// Runs an action statement. The Jet forms "Delete * from T;" and "SELECT * INTO A FROM B;" are
// carried out with their meaning (see tvguide/jet_sql.h).
void ExecuteSql(GuideDatabase& database, std::string_view sql,
                const std::vector<SqlValue>& bound = {});

int32_t RecordCount(const Recordset& recordset);
int32_t FieldCount(const Recordset& recordset);

// The value at position of the current record: a text as it is, anything else as NumberText of
// its number (a date as its day count, no value as " 0").
std::string FieldText(const Recordset& recordset, int32_t position);
// Like FieldText, but the number: a text gives -1, no value 0.
double FieldNumber(const Recordset& recordset, int32_t position);
// LeadingNumber of FieldText, without making the text.
double FieldLeadingNumber(const Recordset& recordset, int32_t position);
// The number a field holds when SQLite computes with it exactly as with the double (a number
// below 2^52 in magnitude); nullopt for a text, no value or a larger number.
std::optional<double> FieldExactNumber(const Recordset& recordset, int32_t position);

// Assigns to the first field whose name matches, ignoring the case of A to Z; no match changes
// nothing. The value is converted by the column's declared type: dates take "dd/mm/yyyy", times
// "hh:mm:ss" (date-times either or both), numbers take number texts with leading blanks; a text
// that cannot be converted leaves the field without a value.
void SetFieldByName(Recordset& recordset, std::string_view name, const SqlValue& value);
void SetFieldAt(Recordset& recordset, int32_t position, const SqlValue& value);
// SetFieldAt for a text given in UTF-8, the file's own form, that Windows-1252 holds (each of its
// characters maps to one byte and back): a text column takes it as it is, without a conversion.
// For a record begun with AddNew the bytes are not copied: they must stay as they are until
// Update.
void SetFieldUtf8At(Recordset& recordset, int32_t position, std::string_view utf8);
// The position SetFieldByName assigns to for this name, or -1: a writer of many records looks
// its fields up once.
int32_t FieldPosition(const Recordset& recordset, std::string_view name);

// AddNew, each value assigned at its position (-1: none), Update. A writer of many records that
// assigns the same positions each time stores them through one INSERT whose columns and
// conversions are decided once; the texts are bound where they lie, without a copy.
void AddRecord(Recordset& recordset, std::span<const int32_t> positions,
               std::span<const RecordValue> values);

// MoveNext n - 1 times (none for n <= 1): from the first record, the n-th becomes current.
void SkipRecords(Recordset& recordset, int32_t n);

// The number of OpenGuideDatabase calls since the process started, whether the file opened or not.
int64_t GuideDatabaseOpenCountForTesting();
// The number of statements prepared since the process started (a kept statement that serves again
// is not counted).
int64_t StatementPrepareCountForTesting();
// The number of GuideDatabase objects open right now.
int64_t GuideDatabaseLiveCountForTesting();

// At the unload of a library with its own copy of SQLite (Windows), after its last connection
// was closed: frees what SQLite's set-up made. Elsewhere SQLite is shared with the process.
void ReleaseDatabaseLibrary();

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_GUIDE_DATABASE_H_
