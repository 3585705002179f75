/*
 * Checks the string rewriting that lets SQL written for Jet run on SQLite. A statement is sorted
 * into plain or SELECT INTO, names are quoted and unquoted, CREATE statements are rewritten under
 * a new name, and single-table selects get the row number added. The checks compare returned
 * values only and open no database. Where cases are looped over, the input is mostly streamed into
 * the failure message, since the loop alone would not tell which case failed.
 */
#include "tvguide/database/jet_sql.h"

#include <gtest/gtest.h>

namespace tvguide {
namespace {

TEST(JetSqlTest, DeleteStarBecomesDelete) {
  // Keywords match in any letter case. In the second case the two leading blanks go, while the two
  // between FROM and Template stay. The last case shows that a star is dropped only after Delete.
  const struct {
    const char* jet;
    const char* sqlite;
  } kCases[] = {
      {"Delete * from Config;", "DELETE from Config;"},
      {"  delete  *  FROM  Template where Template=?", "DELETE FROM  Template where Template=?"},
      {"DELETE FROM Favorit WHERE Fav = ?", "DELETE FROM Favorit WHERE Fav = ?"},  // unchanged
      {"Select * from TVDaten", "Select * from TVDaten"},
  };
  for (const auto& c : kCases) {
    const JetStatement statement = TranslateJetSql(c.jet);
    EXPECT_EQ(statement.kind, JetStatement::Kind::kPlain) << c.jet;
    EXPECT_EQ(statement.sql, c.sqlite) << c.jet;
  }
}

TEST(JetSqlTest, SelectIntoNamesBothTables) {
  // rest is what follows the source name, without closing semicolons and blanks, so " ; ;; "
  // leaves nothing. Names come back unquoted: the brackets go, and a doubled quote becomes a
  // single one.
  const struct {
    const char* jet;
    const char* target;
    const char* source;
    const char* rest;
  } kCases[] = {
      {"SELECT * INTO Sender FROM EmptyS;", "Sender", "EmptyS", ""},
      {"SELECT * INTO Sender FROM EmptyS ; ;; ", "Sender", "EmptyS", ""},
      {"select * into [TV Daten] from \"Empty\"\"T\" where ID = 1 ;", "TV Daten", "Empty\"T",
       "where ID = 1"},
  };
  for (const auto& c : kCases) {
    const JetStatement statement = TranslateJetSql(c.jet);
    ASSERT_EQ(statement.kind, JetStatement::Kind::kSelectInto) << c.jet;
    EXPECT_EQ(statement.target, c.target);
    EXPECT_EQ(statement.source, c.source);
    EXPECT_EQ(statement.rest, c.rest);
  }
  // Other SELECT ... INTO forms are not ours to guess.
  EXPECT_EQ(TranslateJetSql("SELECT ID INTO A FROM B").kind, JetStatement::Kind::kPlain);
}

TEST(JetSqlTest, QuotesNames) {
  EXPECT_EQ(QuoteIdentifier("TVDaten"), "\"TVDaten\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(UnquoteIdentifier("\"a\"\"b\""), "a\"b");
  EXPECT_EQ(UnquoteIdentifier("[a b]"), "a b");
  EXPECT_EQ(UnquoteIdentifier("plain"), "plain");
}

TEST(JetSqlTest, RenamesDefinitions) {
  // The head is rebuilt, which drops main. and puts a blank before the parenthesis; the column
  // list stays as written.
  EXPECT_EQ(RenameCreateTable("CREATE TABLE \"EmptyS\" (\"ID\" INTEGER)", "Sender"),
            "CREATE TABLE \"Sender\" (\"ID\" INTEGER)");
  EXPECT_EQ(RenameCreateTable("create table main.EmptyS(ID INTEGER)", "Sender"),
            "CREATE TABLE \"Sender\" (ID INTEGER)");
  EXPECT_EQ(RenameCreateTable("CREATE VIEW v AS SELECT 1", "x"), std::nullopt);
  EXPECT_EQ(RenameCreateIndex("CREATE INDEX \"EmptyT_ID\" ON \"EmptyT\" (\"ID\", \"sDatum\")",
                              "TVDaten_ID", "TVDaten"),
            "CREATE INDEX \"TVDaten_ID\" ON \"TVDaten\" (\"ID\", \"sDatum\")");
  // UNIQUE and the WHERE condition must survive, or the renamed index would enforce something
  // else.
  EXPECT_EQ(RenameCreateIndex("CREATE UNIQUE INDEX i ON t(a) WHERE a > 0", "j", "u"),
            "CREATE UNIQUE INDEX \"j\" ON \"u\" (a) WHERE a > 0");
  EXPECT_EQ(RenameCreateIndex("CREATE TABLE t (a)", "j", "u"), std::nullopt);
}

TEST(JetSqlTest, UpdatableQueriesAreSingleTableSelects) {
  const auto orderly =
      AsSingleTableQuery("Select * from TVDaten ORDER BY TVDaten.SDatum, TVDaten.SZeit;");
  ASSERT_TRUE(orderly);
  EXPECT_EQ(orderly->table, "TVDaten");
  EXPECT_EQ(orderly->sql_with_rowid,
            "Select _rowid_, * from TVDaten ORDER BY TVDaten.SDatum, TVDaten.SZeit;");
  const auto bound = AsSingleTableQuery("select * from [Template] where Template=?");
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->table, "Template");

  // Joins, groups, aggregates, DISTINCT and compound selects give rows that do not stand for one
  // stored row. ALL and a schema-qualified name are refused as well, although such a query reads
  // one table.
  for (const char* sql :
       {"select count(*) from Sender", "select * from A, B", "select * from A join B on A.x = B.x",
        "select distinct Fav from Favorit", "select all Fav from Favorit",
        "select ID from TVDaten group by ID", "select * from main.TVDaten",
        "select * from A where x = 1 except select * from B",
        "select * from A order by x intersect select * from B", "delete from Config",
        "select * from A union select * from B"}) {
    EXPECT_FALSE(AsSingleTableQuery(sql)) << sql;
  }
}

}  // namespace
}  // namespace tvguide
