#include "tvguide/database/sql_statements.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace tvguide::internal {
namespace {

// Statements that a connection keeps prepared between uses; the texts of the meters' lookups
// repeat, each show query's text is new.
constexpr size_t kCachedStatements = 8;

std::atomic<int64_t> prepare_calls{0};

}  // namespace

int64_t PrepareCount() { return prepare_calls; }

StatementPtr Prepare(sqlite3* db, std::string_view sql_utf8) {
  ++prepare_calls;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql_utf8.data(), static_cast<int>(sql_utf8.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return StatementPtr(raw);  // null for an empty statement
}

StatementPtr TakeStatement(Connection& connection, std::string_view sql_utf8,
                           std::shared_ptr<const ResultColumns>* columns) {
  if (columns != nullptr) columns->reset();
  StatementCache& cache = connection.statements;
  for (auto it = cache.end(); it != cache.begin();) {
    --it;
    if (it->sql == sql_utf8) {
      StatementPtr statement = std::move(it->statement);
      if (columns != nullptr) *columns = std::move(it->columns);
      cache.erase(it);
      return statement;
    }
  }
  return Prepare(connection.db.get(), sql_utf8);
}

void GiveStatement(Connection& connection, std::string sql_utf8, StatementPtr statement,
                   std::shared_ptr<const ResultColumns> columns) {
  if (!statement || !connection.db) return;
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
  StatementCache& cache = connection.statements;
  cache.push_back({std::move(sql_utf8), std::move(statement), std::move(columns)});
  if (cache.size() > kCachedStatements) cache.erase(cache.begin());
}

bool RunCached(Connection& connection, const char* sql_utf8) {
  StatementPtr statement = TakeStatement(connection, sql_utf8);
  if (!statement) return false;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  GiveStatement(connection, sql_utf8, std::move(statement));
  return rc == SQLITE_DONE;
}

bool Run(sqlite3* db, std::string_view sql_utf8, const std::vector<SqlValue>& bound) {
  StatementPtr statement = Prepare(db, sql_utf8);
  if (!statement) return false;
  BindAll(statement.get(), bound);
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

}  // namespace tvguide::internal
