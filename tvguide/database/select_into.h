// SELECT * INTO, which SQLite lacks: a copy of a table under a new name.
#ifndef TVGUIDE_DATABASE_SELECT_INTO_H_
#define TVGUIDE_DATABASE_SELECT_INTO_H_

#include <sqlite3.h>

#include <vector>

#include "tvguide/database/jet_sql.h"
#include "tvguide/database/sql_value.h"

namespace tvguide::internal {

// SELECT * INTO target FROM source: target gets source's definition, indexes included, and its
// rows. An existing target or a missing source leaves everything as it was. The result code of
// a statement that failed on the way, else SQLITE_OK.
int SelectInto(sqlite3* db, const JetStatement& statement, const std::vector<SqlValue>& bound);

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_SELECT_INTO_H_
