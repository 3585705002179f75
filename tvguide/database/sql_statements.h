// Running statements on a connection, and the prepared statements it keeps between uses.
#ifndef TVGUIDE_DATABASE_SQL_STATEMENTS_H_
#define TVGUIDE_DATABASE_SQL_STATEMENTS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tvguide/database/guide_database_internal.h"

namespace tvguide::internal {

// The statement prepared on db; null when it does not compile or sql_utf8 holds none.
StatementPtr Prepare(sqlite3* db, std::string_view sql_utf8);

// The number of Prepare calls since the process started.
int64_t PrepareCount();

// The connection's kept statement of that text, else a newly prepared one; columns, when given,
// gets the result columns kept with it (null when none are).
StatementPtr TakeStatement(Connection& connection, std::string_view sql_utf8,
                           std::shared_ptr<const ResultColumns>* columns = nullptr);
// Keeps the statement, reset, for the next TakeStatement of its text.
void GiveStatement(Connection& connection, std::string sql_utf8, StatementPtr statement,
                   std::shared_ptr<const ResultColumns> columns = nullptr);

// Runs a statement without values to its end through the cache; false on any failure.
bool RunCached(Connection& connection, const char* sql_utf8);

// Runs a statement to its end; false on any failure.
bool Run(sqlite3* db, std::string_view sql_utf8, const std::vector<SqlValue>& bound = {});

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_SQL_STATEMENTS_H_
