// The GTK backend on a real display (xvfb-run around the test run): a template becomes the right
// widgets at the converted positions, a real pointer click ends a dialog, message boxes over a
// dialog show their text on the screen, Tab visits each control once, message boxes and choosers
// answer as the platform's do, and without a display nothing is shown. Each window is saved as a
// PNG in the build folder for a person to look at.
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/fake/gtk_template_check.h"
#include "platform/gtk_backend.h"
#include "platform/platform.h"
#include "tests/platform/dialog_sample.h"
#include "tests/support/own_display.h"
#include "tests/support/test_support.h"

namespace {

using namespace dialog_sample;
using platform::ControlKind;
using platform::GtkWindowProbe;

platform::GtkBackend* Gtk() {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  platform::GtkBackend* gtk = platform::LoadGtkBackend();
  return gtk != nullptr && gtk->Available() ? gtk : nullptr;
}

#define REQUIRE_GTK(gtk)                                                          \
  platform::GtkBackend* gtk = Gtk();                                              \
  ASSERT_NE(gtk, nullptr) << "GTK module or display missing: run under xvfb-run"; \
  static_cast<void>(0)

std::string Artefact(const char* name) { return std::string(METERS_BINARY_DIR) + "/" + name; }

// Ends on "Okay" with 1, fills the lists.
void SampleProcedure(platform::Dialog& d, const platform::DialogMessage& m) {
  if (m.type == platform::DialogMessageType::kInit) {
    FillLists(d);
    d.Select(kDropList, 0);
    d.Check(kRadioNow, true);
  }
  if (m.type == platform::DialogMessageType::kCommand && m.id == kOkay) d.End(1);
}

TEST(GtkDialogs, TemplateBecomesWidgetsAtTheConvertedPositions) {
  REQUIRE_GTK(gtk);
  testing_support::TempDir snapshots;
  testing_support::ScopedEnv snapshot_dir("METERS_DIALOG_SNAPSHOT_DIR", snapshots.path().c_str());
  bool ran = false;
  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    ran = true;
    // Arial 8 at 96 DPI resolves to Liberation Sans: the classic 6 x 13 base units.
    const platform::BaseUnits units = probe.Units();
    EXPECT_EQ(units.x, 6);
    EXPECT_EQ(units.y, 13);
    const platform::PixelRect window = probe.WindowGeometry();
    EXPECT_EQ(window.w, platform::MulDiv(kDialog.cx, units.x, 4));
    EXPECT_EQ(window.h, platform::MulDiv(kDialog.cy, units.y, 8));
    // The template's position is not used: the dialog is centred on the screen.
    int screen_w = 0;
    int screen_h = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> geometry(popen("xdotool getdisplaygeometry", "r"),
                                                   pclose);
    ASSERT_TRUE(geometry && std::fscanf(geometry.get(), "%d %d", &screen_w, &screen_h) == 2);
    EXPECT_NEAR(window.x, (screen_w - window.w) / 2, 1);
    EXPECT_NEAR(window.y, (screen_h - window.h) / 2, 1);
    for (const platform::ControlTemplate& control : kDialog.controls) {
      SCOPED_TRACE("control " + std::to_string(control.id));
      EXPECT_EQ(probe.WidgetType(control.id), platform::GtkWidgetTypeOf(control));
      platform::PixelRect expected = platform::ToPixels(control.rect, units);
      const bool combo =
          control.kind == ControlKind::kDropList || control.kind == ControlKind::kDropCombo;
      if (combo) expected.h = platform::MulDiv(12, units.y, 8);
      const platform::PixelRect got = probe.Geometry(control.id);
      EXPECT_EQ(got.x, expected.x);
      EXPECT_EQ(got.y, expected.y);
      // A text may need a few pixels more than its rectangle, never less.
      EXPECT_GE(got.w, expected.w);
      EXPECT_LE(got.w, expected.w + 4);
      EXPECT_GE(got.h, expected.h);
      EXPECT_LE(got.h, expected.h + 4);
    }
    EXPECT_EQ(probe.WidgetText(kName),
              "Gr\xFC\xDF"
              "e");
    EXPECT_EQ(probe.WidgetText(kEdit), "start");
    EXPECT_EQ(probe.WidgetText(kDigits), "5");
    EXPECT_EQ(probe.WidgetText(kCheck), "Filter html");
    EXPECT_EQ(probe.WidgetText(kRadioLater), "Ab Primetime");
    EXPECT_EQ(probe.WidgetText(kFrame), "Grabber & Parameter");
    EXPECT_EQ(probe.WidgetText(kDropList), "Eins");
    EXPECT_EQ(probe.WidgetText(kOkay), "Okay");
    EXPECT_EQ(probe.Count(kList), 12);
    EXPECT_TRUE(probe.Checked(kRadioNow));
    // Only the window has the "&" as written, no mnemonic.
    EXPECT_NE(probe.AllTexts().find("Grabber & Parameter"), std::string::npos);
    EXPECT_TRUE(probe.SavePng(Artefact("dialog-sample.png")));
    probe.Click(kOkay);
  });
  EXPECT_EQ(gtk->RunDialog(kDialog, SampleProcedure), 1);
  EXPECT_TRUE(ran);
  // Every dialog also leaves its picture where the environment asks.
  EXPECT_FALSE(testing_support::ReadWholeFile(snapshots.File("Muster__bersicht.png")).empty());
}

TEST(GtkDialogs, OnScreenCheckPassesTheSampleAndReportsAControlThatGrew) {
  REQUIRE_GTK(gtk);
  EXPECT_THAT(platform::CheckTemplateOnScreen(kDialog, SampleProcedure, ""), testing::IsEmpty());
  static constexpr platform::ControlTemplate kCramped[] = {
      {1, ControlKind::kCheck, "Ein viel zu langer Text", {2, 2, 20, 8}}};
  const platform::DialogTemplate cramped{
      .caption = "Eng", .cx = 60, .cy = 20, .font_face = "Arial", .controls = kCramped};
  const std::vector<std::string> problems =
      platform::CheckTemplateOnScreen(cramped, nullptr, Artefact("dialog-cramped.png"));
  // The control grows past its rectangle, and the window with it.
  EXPECT_THAT(problems, testing::ElementsAre(testing::HasSubstr("Eng: window is"),
                                             testing::HasSubstr("Eng: control 1: at 3,3")));
}

// Tests that click with the real pointer, read the real screen or follow the keyboard focus run
// in a child of this executable on an X server of its own. On the display the whole run shares,
// a window of another test may appear over theirs at any moment and take the click, cover the
// picture or the focus (a file chooser opens at the top left corner, a dialog in the middle).
using testing_support::ExpectPassOnOwnDisplay;
using testing_support::OnOwnDisplay;

// A real click of the pointer in the middle of a control, through the X server.
void RealClick(GtkWindowProbe& probe, int id) {
  const platform::PixelRect window = probe.WindowGeometry();
  const platform::PixelRect control = probe.Geometry(id);
  const int x = window.x + control.x + control.w / 2;
  const int y = window.y + control.y + control.h / 2;
  // --sync waits for the pointer to move, so it first leaves the spot, where an earlier click
  // may have left it.
  const std::string command = "xdotool mousemove " + std::to_string(x + 1) + " " +
                              std::to_string(y) + " mousemove --sync " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Handles events until done() or the time is up.
bool PumpUntil(GtkWindowProbe& probe, const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    probe.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(GtkDialogs, RealPointerClickOnOkayEndsTheDialog) {
  ExpectPassOnOwnDisplay("GtkOwnDisplayChild.DISABLED_RealPointerClick");
}

TEST(GtkOwnDisplayChild, DISABLED_RealPointerClick) {
  if (!OnOwnDisplay()) GTEST_SKIP() << "runs on a display of its own, started by its parent test";
  REQUIRE_GTK(gtk);
  bool closed = false;
  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    RealClick(probe, kOkay);
    closed = probe.WaitClosed(20000);
  });
  EXPECT_EQ(gtk->RunDialog(kDialog, SampleProcedure), 1);
  EXPECT_TRUE(closed);
}

// Text is drawn: more than one colour, and some pixels as dark as letters.
bool ShowsText(const std::vector<uint32_t>& pixels) {
  if (pixels.empty()) return false;
  size_t dark = 0;
  bool one_colour = true;
  for (uint32_t pixel : pixels) {
    if (pixel != pixels.front()) one_colour = false;
    const uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    if (pixel != pixels.front() && r + g + b < 3 * 100) ++dark;
  }
  return !one_colour && dark >= 20;
}

// What the user sees: boxes asked from inside a dialog are drawn on the screen itself, not only in
// off-screen pictures. The screen is read from the root window as a whole. xwd -root shows these
// boxes black: GTK picks a visual other than the root's, and xwd then reads a window that lies
// wholly inside a bigger one of the same visual from the bigger one, whose covered part the
// server returns black. The screen itself shows them drawn.
TEST(GtkDialogs, MessageBoxesOverADialogAreDrawnOnTheScreen) {
  ExpectPassOnOwnDisplay("GtkOwnDisplayChild.DISABLED_MessageBoxesOverADialog");
}

TEST(GtkOwnDisplayChild, DISABLED_MessageBoxesOverADialog) {
  if (!OnOwnDisplay()) GTEST_SKIP() << "runs on a display of its own, started by its parent test";
  REQUIRE_GTK(gtk);
  using platform::MessageButtons;
  struct Case {
    int opened_by;
    const char* text;
    MessageButtons buttons;
    int response;
    const char* picture;
  };
  const Case cases[] = {
      {kCheck, "Leere Eingabe", MessageButtons::kOk, platform::kResponseOk,
       "screen-message-over-dialog.png"},
      {kRadioLater,
       "Template schon vorhanden\r\n\xDC"
       "berschreiben?",
       MessageButtons::kYesNo, platform::kResponseNo, "screen-question-over-dialog.png"},
  };
  int answered = 0;
  const platform::DialogProcedure procedure = [&](platform::Dialog& d,
                                                  const platform::DialogMessage& m) {
    if (m.type != platform::DialogMessageType::kCommand) return;
    for (const Case& c : cases) {
      if (m.id == c.opened_by) {
        gtk->ShowMessage(c.text, "", c.buttons, platform::MessageIcon::kNone);
        ++answered;
      }
    }
    if (m.id == kOkay) d.End(1);
  };
  gtk->SetNextScript([&](GtkWindowProbe& dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const int before = answered;
      bool drawn = false;
      gtk->SetNextScript([&](GtkWindowProbe& box) {
        // The box has drawn its first frame; the screen may show it a moment later.
        drawn = PumpUntil(
            box, [&] { return ShowsText(box.ScreenPixels("")); }, 5000);
        box.ScreenPixels(Artefact(c.picture));
        box.Respond(c.response);
      });
      RealClick(dialog, c.opened_by);
      EXPECT_TRUE(PumpUntil(
          dialog, [&] { return answered > before; }, 20000));
      EXPECT_TRUE(drawn) << "the box shows no text on the screen: see " << Artefact(c.picture);
    }
    RealClick(dialog, kOkay);
    dialog.WaitClosed(20000);
  });
  EXPECT_EQ(gtk->RunDialog(kDialog, procedure), 1);
  EXPECT_EQ(answered, 2);
}

// Each control is one tab stop, in template order; an editable combo box's arrow is none.
TEST(GtkDialogs, EachControlIsOneTabStopInTemplateOrder) {
  ExpectPassOnOwnDisplay("GtkOwnDisplayChild.DISABLED_TabOrder");
}

TEST(GtkOwnDisplayChild, DISABLED_TabOrder) {
  if (!OnOwnDisplay()) GTEST_SKIP() << "runs on a display of its own, started by its parent test";
  EXPECT_THAT(platform::CheckTabOrderOnScreen(kDialog, SampleProcedure), testing::IsEmpty());
}

TEST(GtkDialogs, ProcedureEndingAtInitShowsNothing) {
  REQUIRE_GTK(gtk);
  int messages = 0;
  EXPECT_EQ(gtk->RunDialog(kDialog,
                           [&](platform::Dialog& d, const platform::DialogMessage&) {
                             ++messages;
                             d.End(7);
                           }),
            7);
  EXPECT_EQ(messages, 1);
}

TEST(GtkDialogs, MessageBoxAndChooserFromInsideAProcedure) {
  REQUIRE_GTK(gtk);
  std::optional<platform::MessageAnswer> answer;
  std::optional<std::string> folder = "unset";
  const platform::DialogProcedure procedure = [&](platform::Dialog& d,
                                                  const platform::DialogMessage& m) {
    if (m.type != platform::DialogMessageType::kCommand) return;
    if (m.id == kCheck) {
      answer = gtk->ShowMessage("Template schon vorhanden", "Name",
                                platform::MessageButtons::kYesNo, platform::MessageIcon::kNone);
      folder = gtk->ChooseFolder();
      d.SetText(kEdit, "danach");
    }
    if (m.id == kOkay) d.End(1);
  };
  std::string after;
  gtk->SetNextScript([&](GtkWindowProbe& dialog) {
    gtk->SetNextScript([&](GtkWindowProbe& box) {
      // The chooser is the next window the procedure opens.
      gtk->SetNextScript(
          [](GtkWindowProbe& chooser) { chooser.Respond(platform::kResponseCancel); });
      box.Respond(platform::kResponseYes);
    });
    dialog.Click(kCheck);
    after = dialog.Text(kEdit);
    dialog.Click(kOkay);
  });
  EXPECT_EQ(gtk->RunDialog(kDialog, procedure), 1);
  EXPECT_EQ(answer, platform::MessageAnswer::kYes);
  EXPECT_EQ(folder, std::nullopt);
  EXPECT_EQ(after, "danach");
}

TEST(GtkMessageBoxes, AnswersAndTexts) {
  REQUIRE_GTK(gtk);
  using platform::MessageAnswer;
  using platform::MessageButtons;
  using platform::MessageIcon;
  struct Case {
    const char* name;
    MessageButtons buttons;
    MessageIcon icon;
    int response;  // 0: closed from the window
    MessageAnswer expected;
  };
  const Case cases[] = {
      {"ok", MessageButtons::kOk, MessageIcon::kNone, platform::kResponseOk, MessageAnswer::kOk},
      {"ok closed", MessageButtons::kOk, MessageIcon::kNone, 0, MessageAnswer::kOk},
      {"yes", MessageButtons::kYesNo, MessageIcon::kQuestion, platform::kResponseYes,
       MessageAnswer::kYes},
      {"no", MessageButtons::kYesNo, MessageIcon::kQuestion, platform::kResponseNo,
       MessageAnswer::kNo},
      {"yes/no closed", MessageButtons::kYesNo, MessageIcon::kQuestion, 0, MessageAnswer::kNo},
      {"stop", MessageButtons::kOk, MessageIcon::kStop, platform::kResponseOk, MessageAnswer::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string texts;
    gtk->SetNextScript([&](GtkWindowProbe& probe) {
      texts = probe.AllTexts();
      if (std::string(c.name) == "stop") probe.SavePng(Artefact("message-stop.png"));
      if (c.response != 0) {
        probe.Respond(c.response);
      } else {
        probe.Close();
        if (probe.IsOpen()) probe.Respond(platform::kResponseDeleteEvent);
      }
    });
    EXPECT_EQ(gtk->ShowMessage("Template schon vorhanden\r\n\xDC"
                               "berschreiben? %s %d",
                               "Name mit ' und \xE4", c.buttons, c.icon),
              c.expected);
    // Printf characters and Windows-1252 come through as written; CR LF breaks the line.
    EXPECT_NE(texts.find("Template schon vorhanden\n\xDC"
                         "berschreiben? %s %d"),
              std::string::npos)
        << texts;
  }
}

TEST(GtkMessageBoxes, LongTextScrollsInsideTwoThirdsOfTheScreen) {
  REQUIRE_GTK(gtk);
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Sender " + std::to_string(i) + " - Tatort\r";
  int area = 0;
  int window_height = 0;
  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    area = probe.MessageAreaHeight();
    window_height = probe.WindowGeometry().h;
    probe.SavePng(Artefact("message-long.png"));
    probe.Respond(platform::kResponseOk);
  });
  EXPECT_EQ(gtk->ShowMessage(text, "Gefunden", platform::MessageButtons::kOk,
                             platform::MessageIcon::kNone),
            platform::MessageAnswer::kOk);
  // The test screen is 1280 x 1024.
  EXPECT_GT(area, 100);
  EXPECT_LE(window_height, 1024 * 2 / 3);
}

TEST(GtkChoosers, FolderAndProgramFiles) {
  REQUIRE_GTK(gtk);
  testing_support::TempDir temp;
  const std::string program = temp.File("tv_grab_de");
  ASSERT_TRUE(testing_support::WriteWholeFile(program, "#!/bin/sh\n"));
  chmod(program.c_str(), 0755);
  std::string deep = temp.path();
  while (deep.size() <= 140) {
    deep += "/verzeichnis";
    mkdir(deep.c_str(), 0755);
  }
  const std::string long_path = deep + "/grab.exe";
  ASSERT_TRUE(testing_support::WriteWholeFile(long_path, "x"));
  const std::string odd = temp.File("\xC4\x81.exe");  // a letter Windows-1252 lacks
  ASSERT_TRUE(testing_support::WriteWholeFile(odd, "x"));
  const platform::FileFilter filter{"Programme (*.exe)", "*.exe"};

  const std::string listing = temp.File("liste.txt");
  ASSERT_TRUE(testing_support::WriteWholeFile(listing, "x"));
  const std::string upper = temp.File("GRAB.EXE");
  ASSERT_TRUE(testing_support::WriteWholeFile(upper, "x"));
  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    // The filter keeps its name and shows *.exe files and, on this system, executables.
    EXPECT_EQ(probe.FilterName(), "Programme (*.exe)");
    EXPECT_TRUE(probe.FilterAccepts(program));
    EXPECT_TRUE(probe.FilterAccepts(upper));
    EXPECT_FALSE(probe.FilterAccepts(listing));
    probe.SelectPath(program);
    probe.SavePng(Artefact("chooser-file.png"));
    probe.Respond(platform::kResponseCancel);
  });
  EXPECT_EQ(gtk->ChooseOpenFile(filter, 127), std::nullopt);

  auto choose_file = [&](const std::string& path, int response) {
    gtk->SetNextScript([&](GtkWindowProbe& probe) {
      probe.SelectPath(path);
      probe.Respond(response);
    });
    return gtk->ChooseOpenFile(filter, 127);
  };
  EXPECT_EQ(choose_file(program, platform::kResponseAccept), program);
  EXPECT_EQ(choose_file(program, platform::kResponseCancel), std::nullopt);
  EXPECT_EQ(choose_file(long_path, platform::kResponseAccept), std::nullopt);
  EXPECT_EQ(choose_file(odd, platform::kResponseAccept), std::nullopt);

  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    probe.SelectPath(temp.path());
    probe.SavePng(Artefact("chooser-folder.png"));
    probe.Respond(platform::kResponseAccept);
  });
  EXPECT_EQ(gtk->ChooseFolder(), temp.path());
}

TEST(GtkBackend, KeepsTheLocaleAndRefusesOtherThreads) {
  // Starting GTK under a German environment must not switch the number locale (run alone, as
  // ctest does, this test is the one that starts GTK).
  testing_support::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
  REQUIRE_GTK(gtk);
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  int result = 0;
  bool ran = false;
  std::thread other([&] {
    result = gtk->RunDialog(kDialog,
                            [&](platform::Dialog&, const platform::DialogMessage&) { ran = true; });
  });
  other.join();
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(ran);
}

// Run in a child without a display by the test below.
TEST(GtkNoDisplayChild, DISABLED_Run) {
  if (std::getenv("METERS_NO_DISPLAY_CHILD") == nullptr) return;  // only as that child
  bool ran = false;
  EXPECT_EQ(platform::NativePlatform().dialogs.RunDialog(
                kDialog, [&](platform::Dialog&, const platform::DialogMessage&) { ran = true; }, 0),
            -1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(platform::NativePlatform().dialogs.ChooseFolder(), std::nullopt);
  EXPECT_EQ(
      platform::NativePlatform().message_boxes.Show(
          "Leere Eingabe", "Titel", platform::MessageButtons::kYesNo, platform::MessageIcon::kStop),
      platform::MessageAnswer::kNo);
}

TEST(GtkNoDisplay, DialogsAnswerMinusOneAndMessagesGoToTheConsole) {
  // Started by its real path, the child finds the GTK module beside it, and then no display.
  const testing_support::ChildTest child = testing_support::RunChildTest(
      "GtkNoDisplayChild.DISABLED_Run",
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"METERS_NO_DISPLAY_CHILD", "1"}});
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("[Titel] Leere Eingabe"), std::string::npos) << child.output;
}

}  // namespace
