// A plug-in on fake services over a fresh guide database in a temporary host folder, with helpers
// that write programme, template, favourite and configuration rows the way the imports and the
// dialogs store them.
#ifndef TESTS_TVGUIDE_GUIDE_METER_FIXTURE_H_
#define TESTS_TVGUIDE_GUIDE_METER_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

class GuideMeterFixture : public ::testing::Test {
 protected:
  static constexpr intptr_t kHostWindow = 0x5A5A;

  GuideMeterFixture() {
    fake_.registry.SetString("Software\\Serious Samurize\\General", "DirPath", host_.path());
    std::filesystem::create_directories(host_.path() + "/plugins/Lumora");
    plugin_ = std::make_unique<Plugin>(fake_.platform);
    EXPECT_TRUE(CreateGuideDatabaseFile(plugin_->DatabasePath));
    fake_.host.Answer(kHostStateQueryMessage, 1);
    meter_ = StartMeter(*plugin_, kHostWindow);
    fake_.clock.Set(2026, 12, 22, 20, 30, 20);
  }

  Plugin& plugin() { return *plugin_; }
  MeterSlot& slot() { return *plugin_->FindSlot(meter_); }
  int32_t meter() const { return meter_; }
  // By value: the packed slot's doubles may sit off their natural alignment.
  double ShowStart() { return slot().ShowStart; }
  double ShowEnd() { return slot().ShowEnd; }
  platform::FakePlatform& fake() { return fake_; }

  // A day count of a DateTimeText, independent of the clock.
  common::OleDate Moment(std::string_view text) {
    return common::ParseDateTime(text, fake_.platform.clock);
  }

  using Fields = std::vector<std::pair<std::string, SqlValue>>;

  void Insert(const std::string& table, const Fields& fields) {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    Recordset records = OpenQuery(database, "SELECT * FROM " + table + ";", kDynaset);
    records.AddNew();
    for (const auto& [name, value] : fields) SetFieldByName(records, name, value);
    records.Update();
    records.Close();
    database.Close();
  }

  // A programme from start to end, both "dd.mm.yyyy hh:mm"; an empty end leaves the end date
  // without a value. Dates and times go in as the programme import writes them.
  void AddShow(int32_t channel, std::string_view start, std::string_view end, std::string title,
               Fields more = {}) {
    Fields fields = {{"ID", channel},
                     {"sDatum", DateColumn(start)},
                     {"sZeit", TimeColumn(start)},
                     {"eZeit", TimeColumn(end.empty() ? start : end)},
                     {"Titel", std::move(title)}};
    if (!end.empty()) fields.emplace_back("eDatum", DateColumn(end));
    for (auto& field : more) fields.push_back(std::move(field));
    Insert("TVDaten", fields);
  }

  void AddTemplate(std::string name, std::string text) {
    Insert("Template", {{"Template", std::move(name)}, {"TemplateValue", std::move(text)}});
  }
  void AddFavourite(std::string word) { Insert("Favorit", {{"Fav", std::move(word)}}); }
  void AddConfig(int32_t item, std::string value) {
    Insert("Config", {{"FN", item}, {"Wert", std::move(value)}});
  }

  int64_t Opens() const { return GuideDatabaseOpenCountForTesting(); }
  size_t HostQueries() const { return fake_.host.CountSent(kHostStateQueryMessage); }

 private:
  // "dd.mm.yyyy hh:mm" -> "dd/mm/yyyy" and "hh:mm:00".
  static std::string DateColumn(std::string_view text) {
    return std::string(text.substr(0, 2)) + "/" + std::string(text.substr(3, 2)) + "/" +
           std::string(text.substr(6, 4));
  }
  static std::string TimeColumn(std::string_view text) {
    return std::string(text.substr(11, 5)) + ":00";
  }

  testing_support::TempDir host_;
  platform::FakePlatform fake_;
  std::unique_ptr<Plugin> plugin_;
  int32_t meter_ = 0;
};

}  // namespace tvguide

#endif  // TESTS_TVGUIDE_GUIDE_METER_FIXTURE_H_
