// What all four TV guide dialogs share: sound templates, focus kept across deactivation, and no
// harm without a display.
#include "tvguide/dialogs/guide_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "include/meter_plugin.h"
#include "platform/fake/dialog_template_check.h"
#include "platform/fake/fake_platform.h"
#include "tests/tvguide/guide_dialog_fixture.h"
#include "tvguide/plugin_testing.h"

namespace tvguide {
namespace {

using platform::DialogTemplate;
using platform::DialogUser;
using testing::IsEmpty;

struct Dialog {
  const DialogTemplate& (*get)();
  const char* caption;
  int cx;
  int cy;
  const char* font;
  bool close_box;
};

const Dialog kDialogs[] = {
    {SendungDialogTemplate, "GetSendung", 76, 114, "Arial", false},
    {ProgressDialogTemplate, "ShowInProgress", 76, 99, "Arial", false},
    {ConfigurationDialogTemplate, "Configuration", 190, 320, "Arial", false},
    {SearchDialogTemplate, "Suche", 145, 18, "", true},
};

TEST(GuideDialogTemplates, AreSound) {
  for (const Dialog& d : kDialogs) {
    const DialogTemplate& t = d.get();
    SCOPED_TRACE(d.caption);
    EXPECT_EQ(t.caption, d.caption);
    EXPECT_EQ(t.cx, d.cx);
    EXPECT_EQ(t.cy, d.cy);
    EXPECT_EQ(t.font_face, d.font);
    EXPECT_EQ(t.font_points, 8);
    EXPECT_EQ(t.close_box, d.close_box);
    EXPECT_THAT(platform::CheckDialogTemplate(t), IsEmpty());
  }
}

class GuideDialogsTest : public GuideDialogFixture {};

// Each dialog gives the focus back to the control that had it before another window was active.
TEST_F(GuideDialogsTest, FocusComesBackOnReactivation) {
  struct Case {
    std::function<void(Plugin&)> show;
    const char* caption;
    int focused;
    int okay;
  };
  plugin().CurrentMeterId = meter();
  const Case cases[] = {
      {ShowSendungDialog, "GetSendung", 1013, 1007},
      {ShowProgressDialog, "ShowInProgress", 1015, 1007},
      {ShowConfigurationDialog, "Configuration", 1021, 1002},
      {ShowSearchDialog, "Suche", 1017, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Script(c.caption, [&](DialogUser& user) {
      user.FocusOn(c.focused);
      user.Deactivate();
      EXPECT_EQ(user.Focus(), 0);
      user.Activate();
      EXPECT_EQ(user.Focus(), c.focused);
      if (c.okay != 0) {
        user.Click(c.okay);
      } else {
        user.Close();
      }
    });
    c.show(plugin());
  }
}

// Through the exports, as meterhost calls them, on a machine without a display.
TEST(GuideDialogsHeadless, EveryDialogReturnsAndChangesNothing) {
  platform::FakePlatform fake;
  fake.dialogs.headless = true;
  ResetPluginForTesting(fake.platform);
  const int32_t id = dllstartup(77, 0);
  MeterSlot& slot = PluginForTesting().MeterSlotTable[static_cast<size_t>(id)];
  slot.Sender = 3;
  slot.TP = 1003;
  slot.LZRZ = 1015;
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(source_configure(id, "GetSendung"), 0);
  EXPECT_EQ(source_configure(id, "ShowInProgress"), 0);
  EXPECT_EQ(action(0, 5001, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(fake.dialogs.shown().size(), 4u);
  for (const auto& shown : fake.dialogs.shown()) {
    EXPECT_EQ(shown.result, -1);
    EXPECT_EQ(shown.owner, 77);
  }
  EXPECT_EQ(slot.Sender, 3);
  EXPECT_EQ(slot.TP, 1003);
  EXPECT_EQ(slot.LZRZ, 1015);
  EXPECT_THAT(fake.message_boxes.shown(), IsEmpty());
  EXPECT_EQ(PluginForTesting().config.PrimetimeStart, "");
  // A fresh load, so no later test runs the exports on this test's fakes.
  static platform::FakePlatform after;
  ResetPluginForTesting(after.platform);
}

}  // namespace
}  // namespace tvguide
