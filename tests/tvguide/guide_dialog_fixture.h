// The guide fixture with what the dialog tests add: channels, reads of the tables the dialogs
// write, and the scripted dialog fake.
#ifndef TESTS_TVGUIDE_GUIDE_DIALOG_FIXTURE_H_
#define TESTS_TVGUIDE_GUIDE_DIALOG_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_user.h"
#include "tests/tvguide/guide_meter_fixture.h"
#include "tvguide/database/guide_database.h"

namespace tvguide {

class GuideDialogFixture : public GuideMeterFixture {
 protected:
  ~GuideDialogFixture() override {
    EXPECT_EQ(fake().dialogs.pending(), 0u) << "scripts or chooser answers left unused";
  }

  void AddChannel(int32_t id, std::string name) {
    Insert("Sender", {{"ID", id}, {"SenderID", "c" + std::to_string(id)}, {"SenderName", name}});
  }

  // Every row of a query, its columns as FieldText gives them.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
    Recordset records = OpenQuery(database, sql, kSnapshot);
    std::vector<std::vector<std::string>> rows;
    const int32_t count = RecordCount(records);
    for (int32_t i = 0; i < count; ++i) {
      std::vector<std::string> row;
      for (int32_t column = 0; column < FieldCount(records); ++column) {
        row.push_back(FieldText(records, column));
      }
      rows.push_back(std::move(row));
      records.MoveNext();
    }
    return rows;
  }

  void Script(std::string caption, platform::DialogScript script) {
    fake().dialogs.Script(std::move(caption), std::move(script));
  }
};

}  // namespace tvguide

#endif  // TESTS_TVGUIDE_GUIDE_DIALOG_FIXTURE_H_
