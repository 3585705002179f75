// Jet statement translation and identifier quoting on any text: a quoted name reads back as the
// name, names the same table to SQLite, and a translated statement never comes apart.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tvguide/database/jet_sql.h"

namespace {

// The name SQLite gives the table created under the quoted name.
std::string TableNameSqliteSees(sqlite3* db, const std::string& quoted) {
  std::string name = "(none)";
  if (sqlite3_exec(db, ("CREATE TABLE " + quoted + " (x)").c_str(), nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return name;
  }
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                     nullptr);
  if (sqlite3_step(statement) == SQLITE_ROW) {
    name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_exec(db, ("DROP TABLE " + quoted).c_str(), nullptr, nullptr, nullptr);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    sqlite3_open(":memory:", &opened);
    return opened;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view rest = text;
  const std::string_view name = fuzzing::TakeLine(rest);

  const std::string quoted = tvguide::QuoteIdentifier(name);
  FUZZ_CHECK(tvguide::UnquoteIdentifier(quoted) == name);
  // SQLite keeps names that start with "sqlite_", in any case, for itself.
  std::string prefix(name.substr(0, 7));
  for (char& c : prefix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!name.empty() && name.find('\0') == std::string_view::npos && prefix != "sqlite_") {
    FUZZ_CHECK(TableNameSqliteSees(db, quoted) == name);
  }

  const tvguide::JetStatement statement = tvguide::TranslateJetSql(text);
  if (statement.kind == tvguide::JetStatement::Kind::kSelectInto) {
    FUZZ_CHECK(!statement.target.empty() && !statement.source.empty());
    FUZZ_CHECK(tvguide::UnquoteIdentifier(tvguide::QuoteIdentifier(statement.target)) ==
               statement.target);
  }
  tvguide::RenameCreateTable(text, name);
  tvguide::RenameCreateIndex(text, name, name);
  tvguide::AsSingleTableQuery(text);
  return 0;
}
