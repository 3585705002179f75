// The site file and the per-meter settings.
#include "news/site_list.h"

#include <gtest/gtest.h>

#include <string>

#include "include/meter_plugin.h"
#include "platform/profile_file.h"
#include "tests/news/news_fixture.h"

namespace {

using news_testing::kHostWindow;
using news_testing::NewsFixture;
using platform::ReadProfileString;
using platform::WriteProfileString;

class SiteListTest : public NewsFixture {
 protected:
  // Starts a meter but writes no site file, so each test decides what the list holds before it is
  // first read.
  void SetUp() override { meter_ = dllstartup(kHostWindow, 0); }
  int32_t meter_ = 0;
};

TEST_F(SiteListTest, LinesSplitAtTheFirstEquals) {
  WriteSites({"a=u1", "b", "n=u=v"});
  news::LoadSiteList(*plugin_);
  // Three lines give four entries, because index 0 is an entry with an empty name. A line without
  // "=" becomes a name with an empty address.
  ASSERT_EQ(plugin_->NewsSiteTable.size(), 4u);
  EXPECT_EQ(plugin_->NewsSiteTable[0].name, "");
  EXPECT_EQ(plugin_->NewsSiteTable[1].name, "a");
  EXPECT_EQ(plugin_->NewsSiteTable[1].address, "u1");
  EXPECT_EQ(plugin_->NewsSiteTable[2].name, "b");
  EXPECT_EQ(plugin_->NewsSiteTable[2].address, "");
  EXPECT_EQ(plugin_->NewsSiteTable[3].name, "n");
  EXPECT_EQ(plugin_->NewsSiteTable[3].address, "u=v");
}

TEST_F(SiteListTest, LongNamesAndAddressesAreCut) {
  WriteSites({std::string(150, 'n') + "=" + std::string(300, 'u')});
  news::LoadSiteList(*plugin_);
  ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u);
  // A name keeps 100 characters and an address 255; the rest is dropped without rejecting the
  // line.
  EXPECT_EQ(plugin_->NewsSiteTable[1].name, std::string(100, 'n'));
  EXPECT_EQ(plugin_->NewsSiteTable[1].address, std::string(255, 'u'));
}

TEST_F(SiteListTest, OnlyLinesEndingWithinTheBufferCount) {
  // Each line is 100 characters plus its zero: 198 lines end within 20000 characters.
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    std::string line = "s" + std::to_string(1000 + i) + "=";
    // "s1000=" has 6 characters, so 94 are filled in. With its zero a line takes 101: 198 lines
    // end at 19998, while the 199th would end at 20099.
    line += std::string(100 - line.size(), 'x');
    lines.push_back(line);
  }
  WriteSites(lines);
  news::LoadSiteList(*plugin_);
  // The 198 lines plus the empty entry at index 0. Entry 198 is therefore the line made with i =
  // 197, named s1197.
  ASSERT_EQ(plugin_->NewsSiteTable.size(), 199u);
  EXPECT_EQ(plugin_->NewsSiteTable[198].name, "s1197");
  EXPECT_EQ(plugin_->NewsSiteTable[198].address, std::string(94, 'x'));
}

TEST_F(SiteListTest, MissingFileLeavesTheListEmptyAndIsReadAgainLater) {
  news::LoadSiteList(*plugin_);
  EXPECT_TRUE(plugin_->NewsSiteTable.empty());
  EXPECT_EQ(news::FindSite(*plugin_, "a"), -1);
  WriteSites({"a=u1"});
  // Loading a meter's settings reads the site file again when the list is still empty, so a file
  // that turns up later is picked up without a restart.
  src_load_settings(meter_, SettingsFile().c_str(), "meter");
  EXPECT_EQ(plugin_->NewsSiteTable.size(), 2u);
}

TEST_F(SiteListTest, FindSite) {
  // The lines take indexes 1 to 4. Lookup trims the name and ignores case, so " News " matches
  // both 2 and 3 and the first one wins.
  WriteSites({"x=1", "news=2", "NEWS=3", "=4"});
  news::LoadSiteList(*plugin_);
  EXPECT_EQ(news::FindSite(*plugin_, " News "), 2);
  EXPECT_EQ(news::FindSite(*plugin_, "x"), 1);
  // An empty or blank name is never found, although entry 0 and the line "=4" both have an empty
  // name.
  EXPECT_EQ(news::FindSite(*plugin_, ""), -1);
  EXPECT_EQ(news::FindSite(*plugin_, "  "), -1);
  EXPECT_EQ(news::FindSite(*plugin_, "new"), -1);
}

TEST_F(SiteListTest, SiteFilePathKeeps255Characters) {
  const std::string suffix = "plugins/Rendel/Rendel2.ini";
  // The suffix has 26 characters and the folder 229, which makes exactly 255. The folder is joined
  // without adding a slash; one more character makes 256, and the path loses its last letter.
  plugin_->HostFolder = "/" + std::string(254 - suffix.size(), 'h');
  EXPECT_EQ(news::SiteFilePath(*plugin_), plugin_->HostFolder + suffix);
  plugin_->HostFolder += "/";
  EXPECT_EQ(news::SiteFilePath(*plugin_), (plugin_->HostFolder + suffix).substr(0, 255));
}

TEST_F(SiteListTest, MarkDownloadedWritesNowPlusFiveMinutes) {
  WriteSites({" news =http://example.invalid/feed"});
  news::LoadSiteList(*plugin_);
  fake_.clock.Set(2005, 1, 5, 20, 0, 0);
  news::MarkDownloaded(*plugin_, 1);
  // Day 38357 is 5 January 2005; 1205 of the day's 1440 minutes is 20:05, five minutes after the
  // clock set above.
  const double expected = 38357.0 + 1205.0 / 1440.0;
  EXPECT_NEAR(plugin_->NewsSiteTable[1].lastDL, expected, 1e-9);
  // Asks for "LastDL" while the file holds "[lastDL]", so section names are matched without case.
  // The key is the site's name without the spaces around it.
  const std::string written = ReadProfileString(SiteFile(), "LastDL", "news", "", 1000);
  EXPECT_NEAR(news::NewsNumber(written), expected, 1e-9);
  EXPECT_NE(testing_support::ReadWholeFile(SiteFile()).find("[lastDL]\nnews="), std::string::npos);

  // The next load of the library reads the date back.
  plugin_ = &news::ResetPluginForTesting(fake_.platform);
  dllstartup(kHostWindow, 0);
  news::LoadSiteList(*plugin_);
  EXPECT_NEAR(plugin_->NewsSiteTable[1].lastDL, expected, 1e-9);
}

TEST_F(SiteListTest, NewsNumbers) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {{"7.5", 8}, {"6.5", 6}, {"-2.5", -2},    {" \t\n12abc", 12}, {"1e1", 10},
               {"abc", 0}, {"", 0},    {"70000", 4464}, {"-1", -1},         {"0.49", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(news::NewsInteger16(c.text), c.value) << c.text;
  }
  EXPECT_EQ(news::NewsInteger32("70000"), 70000);
}

TEST_F(SiteListTest, LoadDefaultsAndConversions) {
  WriteSites({"News=http://example.invalid/feed"});
  const std::string file = SettingsFile();
  WriteProfileString(file, "meter", "SiteName", "news");
  WriteProfileString(file, "meter", "Refreshrate", "7.5");
  WriteProfileString(file, "meter", "StartZeile", "  2  ");
  // This switch belongs to the whole plugin and not to one meter, so it has a section of its own.
  WriteProfileString(file, "DLF", "IsDLF", "1");
  src_load_settings(meter_, file.c_str(), "meter");

  const news::NewsSlot& slot = plugin_->NewsSlotTable[meter_];
  EXPECT_EQ(slot.SiteType, 1003);
  EXPECT_STREQ(slot.SiteName, "news");
  // The file spells the site "News" and the meter "news"; the lookup still finds it.
  EXPECT_EQ(slot.SiteIndex, 1);
  EXPECT_STREQ(slot.StartZeile, "2");
  EXPECT_STREQ(slot.EndZeile, "1");
  EXPECT_EQ(slot.Style, 0);
  EXPECT_STREQ(slot.KeyNode, "item");
  EXPECT_STREQ(slot.Template, "<title>%l<link>");
  EXPECT_EQ(slot.Refreshrate, 8);
  // The meter's rate, rounded from 7.5, is passed on to the site it shows.
  EXPECT_EQ(plugin_->NewsSiteTable[1].Refreshrate, 8);
  EXPECT_STREQ(slot.RS, "");
  EXPECT_EQ(slot.FLTHTML, 0);
  EXPECT_EQ(plugin_->IsDLF, 1);

  WriteProfileString(file, "meter", "Refreshrate", "6.5");
  WriteProfileString(file, "meter", "SiteName", "elsewhere");
  WriteProfileString(file, "meter", "Template", std::string(300, 't'));
  src_load_settings(meter_, file.c_str(), "meter");
  EXPECT_EQ(slot.Refreshrate, 6);
  EXPECT_EQ(slot.SiteIndex, -1);
  // The template field holds 199 characters and its closing zero, so 300 are cut to 199.
  EXPECT_EQ(std::string(slot.Template), std::string(199, 't'));
  EXPECT_EQ(plugin_->NewsSiteTable[1].Refreshrate, 8);  // a site no meter shows keeps its rate
}

TEST_F(SiteListTest, SaveAndLoadRoundTrip) {
  WriteSites({"a=http://a.invalid/", "b=http://b.invalid/"});
  const std::string file = SettingsFile();
  src_load_settings(meter_, file.c_str(), "meter");
  news::NewsSlot& slot = plugin_->NewsSlotTable[meter_];
  slot.SiteType = 1004;
  news::CopyToField(slot.SiteName, "b");
  // Loading works out the index from the name, and "b" is the second line. It is set by hand here
  // so that the saved copy can equal the loaded slot.
  slot.SiteIndex = 2;
  news::CopyToField(slot.StartZeile, "category");
  news::CopyToField(slot.EndZeile, "sport");
  slot.Style = 1012;
  news::CopyToField(slot.KeyNode, "item;guid;");
  news::CopyToField(slot.Template, "<title> Line#:2;>");
  slot.Refreshrate = 15;
  news::CopyToField(slot.RS, "|");
  slot.FLTHTML = 1;
  slot.FLTWrap = 1;
  slot.FLTHTMLCode = 1;
  plugin_->IsDLF = 1;
  const news::NewsSlot saved = slot;
  src_save_settings(meter_, file.c_str(), "meter");

  EXPECT_EQ(ReadProfileString(file, "meter", "FLTHtml", "", 100), "1");
  // Looks at the raw text, because a profile lookup may ignore case and so would not show how the
  // key is spelled.
  EXPECT_NE(testing_support::ReadWholeFile(file).find("FLTHtml=1"), std::string::npos);

  // Cleared so that the value 1 checked at the end has to come from the file.
  plugin_->IsDLF = 0;
  src_load_settings(meter_, file.c_str(), "meter");
  // Compares the slot's raw bytes, those behind each text's closing zero included, so loading must
  // leave the same bytes there as CopyToField does.
  EXPECT_EQ(std::memcmp(&slot, &saved, sizeof(slot)), 0);
  EXPECT_EQ(plugin_->IsDLF, 1);
}

TEST_F(SiteListTest, SaveRewritesTheSitesInUse) {
  WriteSites({"a=http://a.invalid/", "b=http://b.invalid/", "c=http://c.invalid/"});
  const std::string file = SettingsFile();
  // A leftover entry for a site that no meter shows. The save has to drop it, so the section is
  // rebuilt and not merely added to.
  WriteProfileString(file, "DLF", "gone", "1");
  WriteProfileString(file, "meter1", "SiteName", " b ");
  src_load_settings(meter_, file.c_str(), "meter1");
  const int32_t second = dllstartup(kHostWindow, 0);
  WriteProfileString(file, "meter2", "SiteName", "a");
  src_load_settings(second, file.c_str(), "meter2");
  const int32_t third = dllstartup(kHostWindow, 0);
  WriteProfileString(file, "meter3", "SiteName", "unknown");
  src_load_settings(third, file.c_str(), "meter3");

  // Saving one meter writes the sites of all meters.
  src_save_settings(meter_, file.c_str(), "meter1");
  const platform::ProfileSection dlf = platform::ReadProfileSection(file, "DLF", 20000);
  // The lines follow the order of the site file, so "a" comes first although the first meter shows
  // "b". "c" is shown by no meter and "unknown" is no site, so neither gets a line.
  EXPECT_EQ(dlf.Lines(), (std::vector<std::string>{"a=1", "b=1", "IsDLF=0"}));
}

}  // namespace
