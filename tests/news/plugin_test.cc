// The exports: meter ids, the two tables, host window and folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/meter_plugin.h"
#include "tests/news/news_fixture.h"

namespace {

using news_testing::kHostWindow;
using news_testing::NewsFixture;

using PluginTest = NewsFixture;

TEST_F(PluginTest, FixedAnswers) {
  EXPECT_STREQ(init(), "GetNews");
  EXPECT_EQ(dlltype(), 1);
  EXPECT_EQ(getparam("GetNews"), nullptr);
  EXPECT_EQ(getparam(nullptr), nullptr);
}

TEST_F(PluginTest, IdsAreNeverReusedAndShutdownZeroes) {
  // Ids start at 1 and index both tables directly, with entry 0 left unused.
  EXPECT_EQ(dllstartup(kHostWindow, 0), 1);
  EXPECT_EQ(dllstartup(kHostWindow, 0), 2);
  const news::NewsSlot& fresh = plugin_->NewsSlotTable[2];
  EXPECT_EQ(fresh.SiteType, 0);
  EXPECT_EQ(fresh.SiteIndex, 0);

  plugin_->NewsSlotTable[1].SiteType = 1003;
  news::CopyToField(plugin_->NewsSlotTable[1].SiteName, "news");
  plugin_->NewsOutputTable[1].DueTime = 99;
  news::CopyToField(plugin_->NewsOutputTable[1].Text, "old");
  EXPECT_EQ(dllshutdown(1), 0);
  const news::NewsSlot zero{};
  // Comparing raw bytes also covers what lies behind the terminators, so a shutdown that merely
  // cut the strings short would fail here.
  EXPECT_EQ(std::memcmp(&plugin_->NewsSlotTable[1], &zero, sizeof(zero)), 0);
  EXPECT_EQ(plugin_->NewsOutputTable[1].DueTime, 0);
  EXPECT_STREQ(plugin_->NewsOutputTable[1].Text, "");

  // Id 1 is free again but is not handed out. Ids up to 3 plus entry 0 make four entries in each
  // table.
  EXPECT_EQ(dllstartup(kHostWindow, 0), 3);
  EXPECT_EQ(plugin_->NewsSlotTable.size(), 4u);
  EXPECT_EQ(plugin_->NewsOutputTable.size(), 4u);
}

TEST_F(PluginTest, PasteGrowsOnlyTheSlotTable) {
  for (int i = 0; i < 3; ++i) dllstartup(kHostWindow, 0);
  news::NewsSlot& source = plugin_->NewsSlotTable[2];
  source.SiteType = 1004;
  source.SiteIndex = 5;
  news::CopyToField(source.Template, "<title>");
  source.FLTHTMLCode = 1;

  // Target id 7 needs entries 0 to 7, so the slot table grows to 8, while the output table stays
  // at the 4 made by three startups.
  EXPECT_EQ(pastemeter(2, 7), 0);
  ASSERT_EQ(plugin_->NewsSlotTable.size(), 8u);
  EXPECT_EQ(plugin_->NewsOutputTable.size(), 4u);
  // The table is indexed afresh because growing it may move the entries and leave the reference
  // source dangling.
  EXPECT_EQ(
      std::memcmp(&plugin_->NewsSlotTable[7], &plugin_->NewsSlotTable[2], sizeof(news::NewsSlot)),
      0);
  // Absurd ids change nothing.
  EXPECT_EQ(pastemeter(2, -1), 0);
  // One more than this id no longer fits a signed 32-bit integer, so a table size computed from it
  // would overflow.
  EXPECT_EQ(pastemeter(2, 0x7fffffff), 0);
  EXPECT_EQ(pastemeter(99, 1), 0);
  EXPECT_EQ(plugin_->NewsSlotTable.size(), 8u);
}

TEST_F(PluginTest, EveryStartupTakesTheWindowAndAsksTheFolder) {
  dllstartup(kHostWindow, 0);
  EXPECT_EQ(plugin_->HostWindow, kHostWindow);
  EXPECT_EQ(plugin_->HostFolder, host_folder_);

  std::string other = dir_.path() + "/other";  // no trailing separator
  // The lambda holds other by reference and hands out its buffer, so other has to outlive the
  // startup call below.
  fake_.host.handler = [&](const platform::SentHostMessage& message) -> intptr_t {
    return message.message == kHostFolderMessage ? reinterpret_cast<intptr_t>(other.c_str()) : 0;
  };
  dllstartup(kHostWindow + 1, 0);
  EXPECT_EQ(plugin_->HostWindow, kHostWindow + 1);
  // The plug-in adds the missing separator, so file names can be appended to HostFolder directly.
  EXPECT_EQ(plugin_->HostFolder, other + "/");
  ASSERT_FALSE(fake_.host.sent().empty());
  // The folder request already goes to the new window, so the window must be stored before the
  // folder is asked for.
  EXPECT_EQ(fake_.host.sent().back().window, kHostWindow + 1);
  EXPECT_EQ(fake_.host.sent().back().message, static_cast<uint32_t>(kHostFolderMessage));

  // A host that answers with no text leaves the folder empty.
  fake_.host.handler = nullptr;
  dllstartup(kHostWindow, 0);
  EXPECT_EQ(plugin_->HostFolder, "");
}

TEST_F(PluginTest, CallsForUnknownIdsAreHarmless) {
  dllstartup(kHostWindow, 0);
  // Id 5 lies beyond the table, whereas id 0 lies inside it but belongs to no meter.
  EXPECT_STREQ(GetNews(5), "");
  EXPECT_STREQ(GetNews(0), "");
  EXPECT_EQ(dllshutdown(5), 0);
  EXPECT_EQ(source_configure(5, "GetNews"), 0);
  // Id 1 exists here; the name differs from the answer of init() in case alone.
  EXPECT_EQ(source_configure(1, "getnews"), 0);
  EXPECT_EQ(src_load_settings(5, SettingsFile().c_str(), "m"), 0);
  EXPECT_EQ(src_save_settings(5, SettingsFile().c_str(), "m"), 0);
  // Saving an unknown id must stop before the first write, or an empty settings file would be left
  // behind.
  EXPECT_FALSE(fake_.platform.files.IsRegularFile(SettingsFile()));
}

}  // namespace
