#include "tvguide/database/imported_guide.h"

#include "tvguide/database/guide_database.h"

namespace tvguide {
namespace {

std::string RowQuery() {
  return "select * from Config where FN='" + std::to_string(kImportedGuideItem) + "';";
}

}  // namespace

ImportedGuide ReadImportedGuide(const std::string& database_path) {
  ImportedGuide imported;
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return imported;
  Recordset row = OpenQuery(database, RowQuery(), kSnapshot);
  imported.readable = row.IsOpen();
  if (row.HasCurrent()) imported.identity = FieldText(row, 1);
  return imported;
}

WriteFailure WriteImportedGuide(const std::string& database_path, const std::string& identity) {
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return WriteFailure::kLocked;
  Recordset rows = OpenQuery(database, RowQuery(), kDynaset);
  if (!rows.IsOpen()) return WriteFailure::kLocked;
  if (rows.HasCurrent()) {
    rows.Edit();
  } else {
    rows.AddNew();
    SetFieldByName(rows, "FN", std::to_string(kImportedGuideItem));
  }
  SetFieldByName(rows, "Wert", identity);
  rows.Update();
  rows.Close();
  return database.Commit();
}

}  // namespace tvguide
