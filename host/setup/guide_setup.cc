/*
 * Reads and edits the settings tables of the guide's SQLite database: configuration items,
 * templates, favourite words and channels. The reading and writing calls open a connection of
 * their own and close it on return, so no state is kept between them. Single edits go through
 * Change as one statement each, while WriteGuideSettings puts a whole set into one transaction
 * that is applied completely or not at all. Texts come in as Windows-1252 and are stored as UTF-8;
 * the list readers return UTF-8, ReadGuideConfig converts back.
 */
#include "host/setup/guide_setup.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/code_page.h"

namespace host {
namespace {

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, SqliteClose>;

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Database Open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed as well;
    // closing null does nothing.
    sqlite3_close_v2(raw);
    return nullptr;
  }
  // A lock held by another connection is waited for up to five seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(raw, 5000);
  return Database(raw);
}

// Runs one statement with texts bound in order (given in Windows-1252, stored as UTF-8); the
// number of rows it changed, or -1.
int Run(sqlite3* db, const char* sql, const std::vector<std::string>& values) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return -1;
  Statement statement(raw);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string utf8 = common::Cp1252ToUtf8(values[i]);
    // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the text,
    // which is needed because utf8 is gone before the statement is stepped.
    sqlite3_bind_text(raw, static_cast<int>(i + 1), utf8.c_str(), -1, SQLITE_TRANSIENT);
  }
  int step = sqlite3_step(raw);
  while (step == SQLITE_ROW) step = sqlite3_step(raw);
  // 0 means the statement ran but matched no row. After BEGIN, COMMIT or a table definition the
  // count is left over from an earlier statement, so for those only the test for a negative result
  // means anything.
  return step == SQLITE_DONE ? sqlite3_changes(db) : -1;
}

// A query that fails also gives false, the same as a missing row.
bool Exists(sqlite3* db, const char* sql, const std::string& value) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Statement statement(raw);
  const std::string utf8 = common::Cp1252ToUtf8(value);
  sqlite3_bind_text(raw, 1, utf8.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(raw) == SQLITE_ROW;
}

// The configuration dialog fills its boxes with the rows in the table's order, and writes all
// seven in item order: rows added later would show in the wrong boxes. Every item gets a row
// (empty when nothing set it) and the table is rewritten in item order, other rows after them.
bool StoreConfigInDialogOrder(sqlite3* db) {
  // After this loop all seven items exist; those already set keep their value, since the insert
  // happens only where the key is absent.
  for (int number = 20001; number <= 20007; ++number) {
    const std::string key = std::to_string(number);
    if (Run(db,
            "INSERT INTO Config (FN, Wert) SELECT ?, '' "
            "WHERE NOT EXISTS (SELECT 1 FROM Config WHERE FN = ?)",
            {key, key}) < 0) {
      return false;
    }
  }
  // Between the DELETE and the refill Config is empty, so this must run inside the caller's
  // transaction. Other keys sort as '99999' and keep their relative order by rowid: rows 20003,
  // 30001, 20001 (with the rest filled in) come out as 20001 to 20007, then 30001.
  return Run(db,
             "CREATE TEMP TABLE config_in_order AS SELECT FN, Wert FROM main.Config ORDER BY "
             "CASE WHEN FN BETWEEN '20001' AND '20007' THEN FN ELSE '99999' END, rowid",
             {}) >= 0 &&
         Run(db, "DELETE FROM main.Config", {}) >= 0 &&
         Run(db,
             "INSERT INTO main.Config (FN, Wert) SELECT FN, Wert FROM config_in_order "
             "ORDER BY rowid",
             {}) >= 0 &&
         Run(db, "DROP TABLE config_in_order", {}) >= 0;
}

// Needs an open transaction, because a false return can leave some rows already changed. Without
// replace, what the user already has wins: existing templates and favourites are left alone, and
// an existing configuration item changes only when its number is in overrides.
bool WriteRows(sqlite3* db, const GuideSettings& settings, bool replace,
               const std::vector<int>& overrides) {
  if (replace &&
      (Run(db, "DELETE FROM Config", {}) < 0 || Run(db, "DELETE FROM Template", {}) < 0 ||
       Run(db, "DELETE FROM Favorit", {}) < 0)) {
    return false;
  }
  for (const auto& [number, value] : settings.config) {
    const std::string key = std::to_string(number);
    const bool present = Exists(db, "SELECT 1 FROM Config WHERE FN = ?", key);
    // With 20003 stored and overrides holding only 20007, a new value for 20003 is skipped, while
    // one for 20007 replaces the stored row.
    if (present && std::find(overrides.begin(), overrides.end(), number) == overrides.end()) {
      continue;
    }
    const int changed = present
                            ? Run(db, "UPDATE Config SET Wert = ? WHERE FN = ?", {value, key})
                            : Run(db, "INSERT INTO Config (FN, Wert) VALUES (?, ?)", {key, value});
    if (changed < 0) return false;
  }
  // Has to follow the loop above, whose inserts may have added rows out of item order.
  if (!StoreConfigInDialogOrder(db)) return false;
  for (const auto& [name, text] : settings.templates) {
    if (Exists(db, "SELECT 1 FROM Template WHERE Template = ?", name)) continue;
    if (Run(db, "INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)", {name, text}) < 0) {
      return false;
    }
  }
  for (const std::string& word : settings.favourites) {
    if (Exists(db, "SELECT 1 FROM Favorit WHERE Fav = ?", word)) continue;
    if (Run(db, "INSERT INTO Favorit (Fav) VALUES (?)", {word}) < 0) return false;
  }
  return true;
}

// The rows of a query without parameters, each column's UTF-8 text.
std::vector<std::vector<std::string>> Rows(const std::string& database, const char* sql) {
  // A database that cannot be opened or queried gives an empty list, just like an empty table.
  std::vector<std::vector<std::string>> rows;
  Database db = Open(database, SQLITE_OPEN_READONLY);
  if (!db) return rows;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) return rows;
  Statement statement(raw);
  while (sqlite3_step(raw) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const unsigned char* text = sqlite3_column_text(raw, i);
      // A NULL column becomes an empty string, so each row has as many entries as the query has
      // columns and callers can index them directly.
      row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// One statement in its own transaction; the number of rows it changed, or -1 with a message.
int Change(const std::string& database, const char* sql, const std::vector<std::string>& values,
           std::string* error) {
  // Without the create flag a missing file is an error instead of a new, empty database.
  Database db = Open(database, SQLITE_OPEN_READWRITE);
  if (!db) {
    *error = "cannot open the guide database " + database;
    return -1;
  }
  const int changed = Run(db.get(), sql, values);
  if (changed < 0) {
    *error = "cannot write the guide database " + database + ": " + sqlite3_errmsg(db.get());
  }
  return changed;
}

}  // namespace

std::vector<GuideChannel> GuideChannels(const std::string& database) {
  std::vector<GuideChannel> channels;
  for (const auto& row :
       Rows(database, "SELECT ID, SenderID, SenderName FROM Sender ORDER BY ID, rowid")) {
    // An ID that is empty or not a number becomes 0 through atoi.
    channels.push_back({std::atoi(row[0].c_str()), row[1], row[2]});
  }
  return channels;
}

std::vector<std::pair<std::string, std::string>> GuideTemplates(const std::string& database) {
  std::vector<std::pair<std::string, std::string>> templates;
  for (const auto& row : Rows(database, "SELECT Template, TemplateValue FROM Template ORDER BY ID"))
    templates.emplace_back(row[0], row[1]);
  return templates;
}

std::vector<std::string> GuideFavourites(const std::string& database) {
  std::vector<std::string> words;
  for (const auto& row : Rows(database, "SELECT Fav FROM Favorit ORDER BY rowid"))
    words.push_back(row[0]);
  return words;
}

bool SetGuideTemplate(const std::string& database, const std::string& name, const std::string& text,
                      std::string* error) {
  // The column compares without letter case, as the plug-in's lookup does.
  const int changed = Change(database, "UPDATE Template SET TemplateValue = ? WHERE Template = ?",
                             {text, name}, error);
  // Only 0, meaning no template of that name, goes on to the insert; -1 returns false with the
  // message Change has set.
  if (changed != 0) return changed > 0;
  return Change(database, "INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)",
                {name, text}, error) > 0;
}

bool RemoveGuideTemplate(const std::string& database, const std::string& name, std::string* error) {
  const int changed = Change(database, "DELETE FROM Template WHERE Template = ?", {name}, error);
  // Change sets no message when nothing matched, so this case needs its own; after -1 the
  // database's message stays.
  if (changed == 0) *error = "no template named \"" + common::Cp1252ToUtf8(name) + "\"";
  return changed > 0;
}

bool AddGuideFavourite(const std::string& database, const std::string& word, std::string* error) {
  // A word already present changes 0 rows and still counts as success.
  return Change(database,
                "INSERT INTO Favorit (Fav) SELECT ? WHERE NOT EXISTS "
                "(SELECT 1 FROM Favorit WHERE Fav = ?)",
                {word, word}, error) >= 0;
}

bool RemoveGuideFavourite(const std::string& database, const std::string& word,
                          std::string* error) {
  const int changed = Change(database, "DELETE FROM Favorit WHERE Fav = ?", {word}, error);
  if (changed == 0) *error = "no favourite \"" + common::Cp1252ToUtf8(word) + "\"";
  return changed > 0;
}

// Items 20001 and 20004 have no default here; when these settings are written,
// StoreConfigInDialogOrder adds them as empty rows if they are absent.
GuideSettings DefaultGuideSettings() {
  GuideSettings settings;
  settings.config = {{20002, "2"},
                     {20003, "GMT"},
                     {20005, "--output <$guide.xml>"},
                     {20006, " (!)"},
                     {20007, "20:15"}};
  settings.templates = {{kShortTemplateName, kShortTemplate}, {kLongTemplateName, kLongTemplate}};
  return settings;
}

bool WriteGuideSettings(const std::string& database, const GuideSettings& settings, bool replace,
                        const std::vector<int>& overrides, std::string* error) {
  Database db = Open(database, SQLITE_OPEN_READWRITE);
  if (!db) {
    *error = "cannot open the guide database " + database;
    return false;
  }
  if (Run(db.get(), "BEGIN", {}) < 0) {
    *error = "cannot write the guide database " + database + ": " + sqlite3_errmsg(db.get());
    return false;
  }
  // The message is taken before ROLLBACK, which would overwrite the connection's last error. A
  // failed COMMIT can leave the transaction open, so it is rolled back too.
  if (!WriteRows(db.get(), settings, replace, overrides) || Run(db.get(), "COMMIT", {}) < 0) {
    *error = "cannot write the guide database " + database + ": " + sqlite3_errmsg(db.get());
    Run(db.get(), "ROLLBACK", {});
    return false;
  }
  return true;
}

// Stops at the first row instead of counting. False also when the file cannot be opened or the
// table does not exist.
bool GuideHasShows(const std::string& database) {
  Database db = Open(database, SQLITE_OPEN_READONLY);
  if (!db) return false;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM TVDaten LIMIT 1", -1, &raw, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  Statement statement(raw);
  return sqlite3_step(raw) == SQLITE_ROW;
}

// nullopt means that the item has no row or could not be read; a row with an empty or NULL value
// gives an empty string.
std::optional<std::string> ReadGuideConfig(const std::string& database, int number) {
  Database db = Open(database, SQLITE_OPEN_READONLY);
  if (!db) return std::nullopt;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT Wert FROM Config WHERE FN = ?", -1, &raw, nullptr) !=
      SQLITE_OK) {
    return std::nullopt;
  }
  Statement statement(raw);
  const std::string key = std::to_string(number);
  sqlite3_bind_text(raw, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
  // The pointer belongs to the statement and is valid only until that is finalized, so the text is
  // converted into a string of its own before returning.
  const unsigned char* text = sqlite3_column_text(raw, 0);
  return text == nullptr ? std::string()
                         : common::Utf8ToCp1252(reinterpret_cast<const char*>(text));
}

}  // namespace host
