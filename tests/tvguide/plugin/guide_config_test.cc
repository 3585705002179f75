/*
 * Loads the plug-in's configuration and looks up template texts against a real guide database in a
 * temporary folder. Each test writes rows through its own short-lived connection, then calls the
 * loader or the lookup and checks what arrives in the plug-in's config or comes back as text.
 * Absent rows, an absent file and an unknown meter must all end in placeholder values, not in an
 * error.
 */
#include "tvguide/plugin/guide_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/plugin/guide_config_rows.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {
namespace {

class GuideConfigTest : public ::testing::Test {
 protected:
  // The registry entry and the plug-in folder are in place before the Plugin is built, and the
  // database exists at its path before the meter starts.
  GuideConfigTest() {
    fake_.registry.SetString("Software\\Serious Samurize\\General", "DirPath", host_.path());
    std::filesystem::create_directories(host_.path() + "/plugins/Lumora");
    plugin_ = std::make_unique<Plugin>(fake_.platform);
    EXPECT_TRUE(CreateGuideDatabaseFile(plugin_->DatabasePath));
    meter_ = StartMeter(*plugin_, 0);
  }

  // The connection is local, so it is gone before the code under test opens the file.
  void Execute(std::string_view sql, const std::vector<SqlValue>& bound) {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    ExecuteSql(database, sql, bound);
  }
  // Stores the item's number as the configuration dialog does: as a number.
  void SetItem(int item, const std::string& value) {
    Execute("INSERT INTO Config (FN, Wert) VALUES (?, ?)", {item, value});
  }
  void AddTemplate(const std::string& name, const std::string& text) {
    Execute("INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)", {name, text});
  }
  // The lookup takes the name from the meter's slot, not from an argument, so the name is written
  // there first and stays until the next call.
  std::string LookupFor(const std::string& meter_template) {
    CopyToField(plugin_->FindSlot(meter_)->Template, meter_template);
    return LookupTemplateText(*plugin_, meter_);
  }

  testing_support::TempDir host_;
  platform::FakePlatform fake_;
  // Declared after the platform and the folder, so it is destroyed before them.
  std::unique_ptr<Plugin> plugin_;
  int32_t meter_ = 0;
};

// Three values are longer than their fields: 300 characters are cut to 255, 20 to 15, and the
// primetime text to 7, which leaves one letter of its last word.
TEST_F(GuideConfigTest, LoadsEveryItemCutToItsLength) {
  SetItem(20001, "/home/tv/xmltv/");
  SetItem(20002, "3.5");
  SetItem(20003, "GMT");
  SetItem(20004, std::string(300, 'g'));
  SetItem(20005, "--days 2");
  SetItem(20006, "12345678901234567890");
  SetItem(20007, "20:15 Uhr");
  LoadGuideConfig(*plugin_);
  const GuideConfig& config = plugin_->config;
  EXPECT_EQ(config.XmltvFolder, "/home/tv/xmltv/");
  EXPECT_EQ(config.UpdateIntervalDays, 4);
  EXPECT_EQ(config.GrabberProgram, std::string(255, 'g'));
  EXPECT_EQ(config.GrabberParameters, "--days 2");
  EXPECT_EQ(config.FavouriteMarker, "123456789012345");
  EXPECT_EQ(config.PrimetimeStart, "20:15 U");
}

TEST_F(GuideConfigTest, IntervalIsTheLeadingNumberHalvesToEven) {
  for (const auto& [text, days] :
       {std::pair<const char*, int>{"2.5", 2}, {"3.5", 4}, {"abc", 0}, {" 7 Tage", 7}}) {
    // SetItem inserts and does not replace, so the row of the previous pass has to go first;
    // otherwise two rows would carry the same number.
    Execute("Delete * from Config;", {});
    SetItem(20002, text);
    LoadGuideConfig(*plugin_);
    EXPECT_EQ(plugin_->config.UpdateIntervalDays, days) << text;
  }
}

TEST_F(GuideConfigTest, MissingRowsAndMissingFileReadZero) {
  LoadGuideConfig(*plugin_);
  EXPECT_EQ(plugin_->config.XmltvFolder, " 0");
  EXPECT_EQ(plugin_->config.FavouriteMarker, " 0");
  EXPECT_EQ(plugin_->config.UpdateIntervalDays, 0);

  std::filesystem::remove(plugin_->DatabasePath);
  // Drops the values of the first load, so nothing checked below can be left over from it.
  plugin_->config = GuideConfig();
  LoadGuideConfig(*plugin_);
  EXPECT_EQ(plugin_->config.PrimetimeStart, " 0");
  EXPECT_EQ(LookupFor("Abend"), " 0");
  EXPECT_FALSE(std::filesystem::exists(plugin_->DatabasePath));
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

// The name is trimmed at both ends before the comparison. It is passed as a bound value because
// the apostrophe in a name such as Bob's Show would end a quoted literal in the statement.
TEST_F(GuideConfigTest, TemplateLookupTrimsAndBindsTheName) {
  AddTemplate("Abend", "[Titel] am Abend");
  AddTemplate("Bob's Show", "[Showstart] [Titel]");
  AddTemplate("x' OR '1'='1", "injected");
  EXPECT_EQ(LookupFor("  Abend  "), "[Titel] am Abend");
  EXPECT_EQ(LookupFor("Bob's Show"), "[Showstart] [Titel]");
  EXPECT_EQ(LookupFor("Nacht"), " 0");
  EXPECT_EQ(LookupFor(""), " 0");
  EXPECT_EQ(LookupTemplateText(*plugin_, 99), " 0");  // no such meter
}

}  // namespace
}  // namespace tvguide
