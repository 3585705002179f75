// The few statement forms of the Jet dialect that the plug-in uses and SQLite lacks, mapped to
// what they mean. Every other statement passes through unchanged.
#ifndef TVGUIDE_DATABASE_JET_SQL_H_
#define TVGUIDE_DATABASE_JET_SQL_H_

#include <optional>
#include <string>
#include <string_view>

namespace tvguide {

struct JetStatement {
  enum class Kind {
    kPlain,       // run sql as it is
    kSelectInto,  // create target with the definition of source, then copy source's rows
  };
  Kind kind = Kind::kPlain;
  std::string sql;     // kPlain: the statement to run
  std::string target;  // kSelectInto: the table to create
  std::string source;  // kSelectInto: the table copied
  std::string rest;    // kSelectInto: what follows the source name (a WHERE clause), or ""
};

// "Delete * from T ..." becomes "DELETE FROM T ..."; "SELECT * INTO A FROM B ..." becomes a
// kSelectInto. Keywords compare without regard to case; names may be bare or quoted.
JetStatement TranslateJetSql(std::string_view sql);

// A name as an SQL identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// A table name as written in SQL (bare, "quoted", [bracketed] or `backticked`) without its quotes.
std::string UnquoteIdentifier(std::string_view name);

// "CREATE TABLE old (...)" with the table's name replaced by new_name; nullopt when the text is
// not a CREATE TABLE statement.
std::optional<std::string> RenameCreateTable(std::string_view create_sql,
                                             std::string_view new_name);

// "CREATE [UNIQUE] INDEX old ON table (...)" for new_table under new_index; nullopt when the text
// is not a CREATE INDEX statement.
std::optional<std::string> RenameCreateIndex(std::string_view create_sql,
                                             std::string_view new_index,
                                             std::string_view new_table);

// For "SELECT <columns> FROM <table> [WHERE ...] [ORDER BY ...]" over one table: the table and the
// same query selecting the rowid first. nullopt for joins, several tables, DISTINCT, GROUP BY and
// anything else whose rows are not rows of one table.
struct SingleTableQuery {
  std::string table;
  std::string sql_with_rowid;
};
std::optional<SingleTableQuery> AsSingleTableQuery(std::string_view select_sql);

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_JET_SQL_H_
