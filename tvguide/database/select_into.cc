#include "tvguide/database/select_into.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "tvguide/database/sql_statements.h"

namespace tvguide::internal {
namespace {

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

}  // namespace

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
      if (common::StartsWithIgnoringAsciiCase(name, source)) {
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

}  // namespace tvguide::internal
