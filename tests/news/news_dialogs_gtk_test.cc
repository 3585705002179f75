// The two news dialogs on the GTK backend (xvfb-run around the test run): each looks like its
// template and is saved as a PNG in the build folder for a person to look at, and the settings
// procedure keeps its enable rules from the first moment on screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "include/meter_plugin.h"
#include "news/news_dialogs.h"
#include "platform/fake/gtk_template_check.h"
#include "platform/gtk_backend.h"
#include "tests/news/news_fixture.h"
#include "tests/support/own_display.h"

namespace {

using news::CopyToField;
using news::FieldString;
using news_testing::kHostWindow;
using news_testing::NewsFixture;

std::string Artefact(const char* name) { return std::string(METERS_BINARY_DIR) + "/" + name; }

class NewsDialogsOnScreen : public NewsFixture {
 protected:
  void SetUp() override {
    meter_ = dllstartup(kHostWindow, 0);
    WriteSites({"Zeit=http://z", "Heise=http://h"});
  }
  news::NewsSlot& Slot() { return plugin_->NewsSlotTable.at(static_cast<size_t>(meter_)); }

  int32_t meter_ = 0;
};

TEST_F(NewsDialogsOnScreen, BothDialogsLookLikeTheirTemplates) {
  Slot().SiteType = 1004;
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "5");
  EXPECT_THAT(platform::CheckTemplateOnScreen(news::NewsSettingsDialogTemplate(),
                                              news::NewsSettingsProcedure(*plugin_, meter_),
                                              Artefact("news-settings.png")),
              testing::IsEmpty());
  plugin_->IsDLF = 1;
  EXPECT_THAT(platform::CheckTemplateOnScreen(news::DiskCacheDialogTemplate(),
                                              news::DiskCacheProcedure(*plugin_),
                                              Artefact("news-disk-cache.png")),
              testing::IsEmpty());
}

// Each control is one tab stop, in template order (the focus is followed on a display of its own).
TEST(NewsDialogsTabOrder, EachControlIsOneStopInTemplateOrder) {
  testing_support::ExpectPassOnOwnDisplay("NewsDialogsOnScreen.DISABLED_TabOrder");
}

TEST_F(NewsDialogsOnScreen, DISABLED_TabOrder) {
  if (!testing_support::OnOwnDisplay()) GTEST_SKIP() << "runs on a display of its own";
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "5");
  EXPECT_THAT(platform::CheckTabOrderOnScreen(news::NewsSettingsDialogTemplate(),
                                              news::NewsSettingsProcedure(*plugin_, meter_)),
              testing::IsEmpty());
  EXPECT_THAT(platform::CheckTabOrderOnScreen(news::DiskCacheDialogTemplate(),
                                              news::DiskCacheProcedure(*plugin_)),
              testing::IsEmpty());
}

TEST_F(NewsDialogsOnScreen, EnableRulesAndOkayOnTheRealBackend) {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  platform::GtkBackend* gtk = platform::LoadGtkBackend();
  ASSERT_TRUE(gtk != nullptr && gtk->Available()) << "GTK module or display missing";
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "5");
  gtk->SetNextScript([](platform::GtkWindowProbe& probe) {
    // Filled from the slot: the range enables the style options, "News" the Freestyle boxes not.
    EXPECT_TRUE(probe.Enabled(1011));
    EXPECT_FALSE(probe.Enabled(1017));
    probe.Click(1004);
    EXPECT_FALSE(probe.Enabled(1011));
    EXPECT_TRUE(probe.Enabled(1017));
    probe.Type(1017, "entry");
    probe.Click(1006);
  });
  EXPECT_EQ(gtk->RunDialog(news::NewsSettingsDialogTemplate(),
                           news::NewsSettingsProcedure(*plugin_, meter_)),
            1);
  EXPECT_EQ(Slot().SiteType, 1004);
  EXPECT_EQ(FieldString(Slot().KeyNode), "entry");
  EXPECT_EQ(FieldString(Slot().SiteName), "Zeit");
  EXPECT_EQ(Slot().Style, 1011);
}

}  // namespace
