#include "tvguide/database/imported_guide.h"

#include "tvguide/database/guide_database.h"

namespace tvguide {
namespace {

std::string RowQuery() {
  return "select * from Config where FN='" + std::to_string(kImportedGuideItem) + "';";
}

}  // namespace

std::optional<std::string> ReadImportedGuide(const std::string& database_path) {
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return std::nullopt;
  Recordset row = OpenQuery(database, RowQuery(), kSnapshot);
  if (!row.HasCurrent()) return std::nullopt;
  return FieldText(row, 1);
}

bool WriteImportedGuide(const std::string& database_path, const std::string& identity) {
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return false;
  Recordset rows = OpenQuery(database, RowQuery(), kDynaset);
  if (!rows.IsOpen()) return false;
  if (rows.HasCurrent()) {
    rows.Edit();
  } else {
    rows.AddNew();
    SetFieldByName(rows, "FN", std::to_string(kImportedGuideItem));
  }
  SetFieldByName(rows, "Wert", identity);
  rows.Update();
  rows.Close();
  return database.Commit() == WriteFailure::kNone;
}

}  // namespace tvguide
