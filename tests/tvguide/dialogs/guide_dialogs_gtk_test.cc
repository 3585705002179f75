// The four TV guide dialogs on the GTK backend under Xvfb (xvfb-run around the test run): each
// builds from its template at the converted positions, the procedure fills it as on the fake,
// and "Okay" (or the close box) ends it. Each is saved as a PNG in the build folder for a person
// to look at. Without a display the tests fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/fake/gtk_template_check.h"
#include "platform/gtk_backend.h"
#include "platform/platform.h"
#include "tests/support/own_display.h"
#include "tests/tvguide/guide_dialog_fixture.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

using platform::ControlKind;
using platform::GtkWindowProbe;

platform::GtkBackend* Gtk() {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  platform::GtkBackend* gtk = platform::LoadGtkBackend();
  return gtk != nullptr && gtk->Available() ? gtk : nullptr;
}

// Every control is the right widget at its converted place, a few pixels larger at most.
void ExpectLayout(GtkWindowProbe& probe, const platform::DialogTemplate& dialog) {
  const platform::BaseUnits units = probe.Units();
  const platform::PixelRect window = probe.WindowGeometry();
  EXPECT_EQ(window.w, platform::MulDiv(dialog.cx, units.x, 4));
  EXPECT_EQ(window.h, platform::MulDiv(dialog.cy, units.y, 8));
  for (const platform::ControlTemplate& control : dialog.controls) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    EXPECT_EQ(probe.WidgetType(control.id), platform::GtkWidgetTypeOf(control));
    platform::PixelRect expected = platform::ToPixels(control.rect, units);
    if (control.kind == ControlKind::kDropCombo || control.kind == ControlKind::kDropList) {
      expected.h = platform::MulDiv(12, units.y, 8);
    }
    const platform::PixelRect got = probe.Geometry(control.id);
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    EXPECT_GE(got.w, expected.w);
    EXPECT_LE(got.w, expected.w + 4);
    EXPECT_GE(got.h, expected.h);
    EXPECT_LE(got.h, expected.h + 4);
  }
}

// The dialogs of a second plug-in over the same guide, with the real dialog service.
class GuideDialogsGtkTest : public GuideDialogFixture {
 protected:
  void SetUp() override {
    gtk_ = Gtk();
    // A missing display fails: the test command runs the suite under xvfb-run.
    if (gtk_ == nullptr) FAIL() << "GTK module or display missing: run under xvfb-run";
    platform::FakePlatform& f = fake();
    on_screen_ = std::make_unique<platform::Platform>(
        platform::Platform{f.clock, f.ticks, f.locale, f.registry, f.platform.files, f.processes,
                           f.message_boxes, platform::NativePlatform().dialogs, f.host, f.http});
    shown_ = std::make_unique<Plugin>(*on_screen_);
    StartMeter(*shown_, kHostWindow);
    shown_->CurrentMeterId = 1;
    AddChannel(1, "Eins");
    AddChannel(2,
               "S\xFC"
               "d");
    AddTemplate("Abend", "[Showstart] [Titel]");
    AddTemplate("Kurz", "[Titel]");
    AddFavourite("Tatort");
    AddConfig(20001, "/srv/xmltv/");
    AddConfig(20002, "5");
    AddConfig(20003, "GMT");
    AddConfig(20004, "/usr/bin/tv_grab_de");
    AddConfig(20005, "--days 3 --output guide.xml");
    AddConfig(20006, "*");
    AddConfig(20007, "20:15");
  }

  void Show(const std::function<void(Plugin&)>& show, const platform::DialogTemplate& dialog,
            const std::string& png, const std::function<void(GtkWindowProbe&)>& end) {
    bool ran = false;
    gtk_->SetNextScript([&](GtkWindowProbe& probe) {
      ran = true;
      ExpectLayout(probe, dialog);
      EXPECT_TRUE(probe.SavePng(std::string(METERS_BINARY_DIR) + "/" + png));
      end(probe);
    });
    show(*shown_);
    EXPECT_TRUE(ran);
  }

  MeterSlot& shown_slot() { return *shown_->FindSlot(1); }

  platform::GtkBackend* gtk_ = nullptr;
  std::unique_ptr<platform::Platform> on_screen_;
  std::unique_ptr<Plugin> shown_;
};

TEST_F(GuideDialogsGtkTest, SendungDialog) {
  shown_slot().Sender = 2;
  shown_slot().TP = 1004;
  CopyToField(shown_slot().Template, "Kurz");
  Show(ShowSendungDialog, SendungDialogTemplate(), "tvguide-getsendung.png",
       [](GtkWindowProbe& probe) {
         EXPECT_EQ(probe.Selection(1001), 1);
         EXPECT_EQ(probe.WidgetText(1001),
                   "S\xFC"
                   "d");
         EXPECT_EQ(probe.Selection(1006), 1);
         EXPECT_TRUE(probe.Checked(1004));
         EXPECT_FALSE(probe.Checked(1003));
         probe.Type(1002, "3");
         probe.Type(1013, "2");
         probe.Click(1007);
       });
  EXPECT_EQ(shown_slot().v, 3);
  EXPECT_EQ(shown_slot().b, 3);
}

TEST_F(GuideDialogsGtkTest, ProgressDialog) {
  shown_slot().LZRZ = 0;
  Show(ShowProgressDialog, ProgressDialogTemplate(), "tvguide-showinprogress.png",
       [](GtkWindowProbe& probe) {
         for (int id = 1014; id <= 1017; ++id) EXPECT_FALSE(probe.Checked(id)) << id;
         probe.Click(1016);
         probe.Click(1007);
       });
  EXPECT_EQ(shown_slot().LZRZ, 1016);
}

TEST_F(GuideDialogsGtkTest, ConfigurationDialog) {
  Show(ShowConfigurationDialog, ConfigurationDialogTemplate(), "tvguide-configuration.png",
       [](GtkWindowProbe& probe) {
         EXPECT_EQ(probe.WidgetText(20001), "/srv/xmltv/");
         EXPECT_EQ(probe.WidgetText(1014), "Grabber & Parameter");
         EXPECT_EQ(probe.Count(131), 2);
         EXPECT_EQ(probe.Count(132), 2);
         EXPECT_EQ(probe.Count(30007), 1);
         probe.Choose(131, 1);
         EXPECT_EQ(probe.Selection(132), 1);
         probe.Click(1002);
       });
  EXPECT_EQ(Rows("select * from Config;").size(), 7u);
}

TEST_F(GuideDialogsGtkTest, SearchDialog) {
  Show(ShowSearchDialog, SearchDialogTemplate(), "tvguide-suche.png",
       [](GtkWindowProbe& probe) { probe.Close(); });
  EXPECT_TRUE(fake().message_boxes.shown().empty());
}

// Each control is one tab stop, in template order: an editable combo box's arrow is none (the
// focus is followed on a display of its own).
TEST(GuideDialogsTabOrder, EachControlIsOneStopInTemplateOrder) {
  testing_support::ExpectPassOnOwnDisplay("GuideDialogsGtkTest.DISABLED_TabOrder");
}

TEST_F(GuideDialogsGtkTest, DISABLED_TabOrder) {
  if (!testing_support::OnOwnDisplay()) GTEST_SKIP() << "runs on a display of its own";
  struct Case {
    void (*show)(Plugin&);
    const platform::DialogTemplate& dialog;
    std::function<void(GtkWindowProbe&)> end;
  };
  const Case cases[] = {
      {ShowSendungDialog, SendungDialogTemplate(), [](GtkWindowProbe& p) { p.Click(1007); }},
      {ShowProgressDialog, ProgressDialogTemplate(), [](GtkWindowProbe& p) { p.Click(1007); }},
      {ShowConfigurationDialog, ConfigurationDialogTemplate(),
       [](GtkWindowProbe& p) { p.Close(); }},
      {ShowSearchDialog, SearchDialogTemplate(), [](GtkWindowProbe& p) { p.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog.caption));
    bool ran = false;
    gtk_->SetNextScript([&](GtkWindowProbe& probe) {
      ran = true;
      EXPECT_THAT(platform::CheckTabOrder(probe, c.dialog), testing::IsEmpty());
      c.end(probe);
    });
    c.show(*shown_);
    EXPECT_TRUE(ran);
  }
}

}  // namespace
}  // namespace tvguide
