// The whole of a guide database as text, for tests and fuzz targets that compare guides.
#ifndef TESTS_SUPPORT_GUIDE_CONTENTS_H_
#define TESTS_SUPPORT_GUIDE_CONTENTS_H_

#include <sqlite3.h>

#include <string>

namespace testing_support {

// The integrity check's answer and every row of both guide tables; opened for writing, so that a
// journal left by a killed writer is rolled back first, as the next open by the plug-in does.
inline std::string GuideContents(const std::string& database) {
  std::string text;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "(cannot open)";
  }
  for (const char* sql : {"PRAGMA integrity_check", "SELECT * FROM Sender ORDER BY _rowid_",
                          "SELECT * FROM TVDaten ORDER BY _rowid_"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      text += std::string("error: ") + sqlite3_errmsg(db) + "\n";
      continue;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* value = sqlite3_column_text(statement, i);
        text += value ? reinterpret_cast<const char*>(value) : "NULL";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(statement);
    text += "--\n";
  }
  sqlite3_close(db);
  return text;
}

// Whether GuideContents' text begins with a passed integrity check.
inline bool GuideIntegrityOk(const std::string& contents) {
  return contents.rfind("ok|\n--\n", 0) == 0;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_GUIDE_CONTENTS_H_
