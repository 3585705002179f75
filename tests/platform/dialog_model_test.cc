// The dialog model without a toolkit: dialog units to pixels, the template checks, and the
// scripted fake's own rules (script mistakes fail the test, choosers, focus on activation).
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "platform/fake/dialog_template_check.h"
#include "platform/fake/fake_platform.h"
#include "tests/platform/dialog_sample.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogMessage;
using platform::DialogMessageType;
using platform::DialogTemplate;
using platform::DluRect;
using platform::PixelRect;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Horizontal values scale by units.x / 4 and vertical ones by units.y / 8: with {6, 13}, a height
// of 114 is 185.25 and becomes 185, while 99 is 160.875 and becomes 161. Each field is rounded
// alone, so for the 9 + 175 row the right edge lands at 14 + 263 = 277, although 184 units
// converted in one go would give 276.
TEST(DialogUnits, ConvertsEachValueRoundedOnItsOwn) {
  struct Case {
    DluRect dlu;
    platform::BaseUnits units;
    PixelRect pixels;
  };
  const Case cases[] = {
      {{0, 0, 76, 114}, {6, 13}, {0, 0, 114, 185}},
      {{0, 0, 76, 99}, {6, 13}, {0, 0, 114, 161}},
      {{0, 0, 190, 320}, {6, 13}, {0, 0, 285, 520}},
      {{0, 0, 145, 18}, {6, 13}, {0, 0, 218, 29}},
      {{0, 0, 145, 18}, {8, 17}, {0, 0, 290, 38}},
      {{0, 0, 190, 174}, {6, 13}, {0, 0, 285, 283}},
      {{0, 0, 98, 23}, {6, 13}, {0, 0, 147, 37}},
      // 9 * 6 / 4 = 13.5 and 175 * 6 / 4 = 262.5 round up; the right edge is x + w rounded apart.
      {{9, 17, 175, 12}, {6, 13}, {14, 28, 263, 20}},
      {{51, 2, 120, 75}, {6, 13}, {77, 3, 180, 122}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ToPixels(c.dlu, c.units), c.pixels) << c.dlu.x << "," << c.dlu.y;
  }
  // -54 / 4 is -13.5, so a negative half goes down to -14.
  EXPECT_EQ(platform::MulDiv(-9, 6, 4), -14);  // halves away from zero
  EXPECT_EQ(platform::MulDiv(8, 96, 72), 11);
  // A zero divisor gives 0 here, where the Win32 function of the same name returns -1.
  EXPECT_EQ(platform::MulDiv(1, 2, 0), 0);
}

// The width is the extent of the 52 letters divided by 52 and rounded, not cut off: 334 / 52 is
// 6.42 and gives 6, 354 / 52 is 6.81 and gives 7. The height passes through unchanged.
TEST(DialogUnits, BaseUnitsFromTheFiftyTwoLetters) {
  EXPECT_EQ(platform::BaseUnitsFromExtent(334, 13).x, 6);  // Liberation Sans 11 px
  EXPECT_EQ(platform::BaseUnitsFromExtent(354, 13).x, 7);  // its bold
  EXPECT_EQ(platform::BaseUnitsFromExtent(334, 13).y, 13);
}

// The same template is run by the fake dialog tests below, so a layout mistake in it shows here
// first.
TEST(DialogTemplateCheck, SampleIsSound) {
  EXPECT_THAT(platform::CheckDialogTemplate(dialog_sample::kDialog), IsEmpty());
}

TEST(DialogTemplateCheck, FindsLayoutMistakes) {
  struct Case {
    const char* name;
    std::vector<ControlTemplate> controls;
    const char* problem;  // "" for none
  };
  // Each row may break one rule at most, because the loop below accepts exactly one problem. A new
  // row must keep its controls apart and inside the dialog unless that is the mistake it is for.
  const std::vector<Case> cases = {
      {"ids twice",
       {{1, ControlKind::kLabel, "a", {0, 0, 10, 10}},
        {1, ControlKind::kLabel, "b", {20, 0, 10, 10}}},
       "id 1 used twice"},
      {"free ids may repeat",
       {{-1, ControlKind::kLabel, "a", {0, 0, 10, 10}},
        {-1, ControlKind::kLabel, "b", {20, 0, 10, 10}}},
       ""},
      {"outside", {{1, ControlKind::kEdit, "", {90, 0, 20, 12}}}, "outside the dialog"},
      {"combo drops below the dialog", {{1, ControlKind::kDropList, "", {0, 80, 50, 75}}}, ""},
      {"combo lower than a line",
       {{1, ControlKind::kDropList, "", {0, 0, 50, 8}}},
       "lower than one line"},
      {"radio run without group start",
       {{1, ControlKind::kRadio, "a", {0, 0, 40, 10}},
        {2, ControlKind::kRadio, "b", {0, 12, 40, 10}}},
       "control 1 \"a\" starts a group"},
      {"second run after a label",
       {{1, ControlKind::kRadio, "a", {0, 0, 40, 10}, platform::kGroupStart},
        {3, ControlKind::kLabel, "x", {0, 12, 40, 10}},
        {2, ControlKind::kRadio, "b", {0, 24, 40, 10}}},
       "control 2 \"b\" starts a group"},
      {"overlap",
       {{1, ControlKind::kLabel, "a", {0, 0, 30, 10}},
        {2, ControlKind::kEdit, "", {20, 5, 30, 12}}},
       "overlap"},
      {"touching edges do not overlap",
       {{1, ControlKind::kLabel, "a", {0, 0, 30, 10}},
        {2, ControlKind::kEdit, "", {30, 0, 30, 12}}},
       ""},
      {"frame around its controls",
       {{1, ControlKind::kGroupBox, "Style", {0, 0, 80, 30}},
        {2, ControlKind::kRadio, "a", {4, 10, 30, 10}, platform::kGroupStart},
        {3, ControlKind::kEtched, "", {2, 25, 70, 1}}},
       ""},
      {"control half in a frame",
       {{1, ControlKind::kGroupBox, "Style", {0, 0, 40, 30}},
        {2, ControlKind::kEdit, "", {30, 10, 30, 12}}},
       "overlap"},
      // One unit above the frame's edge: at 6x12 the two round to the pixels of its line.
      {"control on a frame's line in pixels",
       {{1, ControlKind::kGroupBox, "Frame", {9, 8, 80, 68}},
        {2, ControlKind::kCheck, "Check", {45, 67, 40, 8}}},
       "covers a line of control 1 \"Frame\" at 6x12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size of 100 x 100 decides the edge cases: the edit at x 90 with width 20 reaches 110 and
    // is outside, while the drop list at y 80 with height 75 reaches 155 and is accepted, since
    // its height includes the list that drops down.
    const DialogTemplate dialog{.caption = "T", .cx = 100, .cy = 100, .controls = c.controls};
    const std::vector<std::string> problems = platform::CheckDialogTemplate(dialog);
    if (*c.problem == '\0') {
      EXPECT_THAT(problems, IsEmpty());
    } else {
      // Stops the test here on any other count, as the next line indexes the first problem.
      ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
      EXPECT_THAT(problems[0], HasSubstr(c.problem));
    }
  }
}

// Ends on "Okay"; remembers the focus while deactivated when asked to.
struct Procedure {
  bool restore_focus = false;
  // Control id of the last focus seen at deactivation; 0 means none yet.
  int saved = 0;
  void operator()(platform::Dialog& d, const DialogMessage& m) {
    // The focus has to be read while this message is handled; once the dialog is inactive, the
    // user side reports 0.
    if (m.type == DialogMessageType::kDeactivate) saved = d.Focus();
    // The first activation comes before any deactivation, so saved is still 0 and the dialog's own
    // choice of first focus stands.
    if (m.type == DialogMessageType::kActivate && restore_focus && saved != 0) d.SetFocus(saved);
    if (m.type == DialogMessageType::kCommand && m.id == dialog_sample::kOkay) d.End(1);
  }
};

// EXPECT_NONFATAL_FAILURE wants exactly one failure with the given text. The inner EXPECT_EQ must
// therefore hold, or its own failure would be a second one: this is how the return value is
// checked along with the message.
TEST(FakeDialogs, ScriptMistakesFailTheTest) {
  platform::FakeDialogs fake;
  Procedure procedure;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, procedure, 0), -1),
                          "no script queued");
  fake.Script([](platform::DialogUser&) {});
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, procedure, 0), -1),
                          "still open when its script ended");
  // The click already ends the dialog with 1, so the typing after it is the mistake, and the
  // result stays 1.
  fake.Script([](platform::DialogUser& u) {
    u.Click(dialog_sample::kOkay);
    u.Type(dialog_sample::kEdit, "zu spaet");
  });
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, procedure, 0), 1),
                          "after it ended");
  fake.Script("Suche", [](platform::DialogUser& u) { u.Click(dialog_sample::kOkay); });
  EXPECT_NONFATAL_FAILURE(fake.RunDialog(dialog_sample::kDialog, procedure, 0),
                          "the script was for \"Suche\"");
  EXPECT_NONFATAL_FAILURE(fake.ChooseFolder(), "no answer queued");
  // Nothing is left over, so the script queued for another caption was used up by the failed run
  // too.
  EXPECT_EQ(fake.pending(), 0u);
}

TEST(FakeDialogs, RecordsEachDialogAndItsMessages) {
  platform::FakeDialogs fake;
  Procedure procedure;
  fake.Script([](platform::DialogUser& u) { u.Click(dialog_sample::kOkay); });
  EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, procedure, 42), 1);
  ASSERT_EQ(fake.shown().size(), 1u);
  EXPECT_EQ(fake.shown()[0].caption, dialog_sample::kDialog.caption);
  EXPECT_EQ(fake.shown()[0].owner, 42);
  // ElementsAre compares the whole list, so an extra message, for example one sent on closing,
  // would fail here. A button click carries the notification code 0.
  EXPECT_THAT(fake.shown()[0].messages,
              ElementsAre(DialogMessage{DialogMessageType::kInit},
                          DialogMessage{DialogMessageType::kActivate},
                          DialogMessage{DialogMessageType::kCommand, dialog_sample::kOkay, 0}));
}

// No script or answer is queued. Without headless that would be reported as a failure, as in
// ScriptMistakesFailTheTest; here the calls just return -1 and nullopt.
TEST(FakeDialogs, HeadlessShowsNothingAndRunsNoProcedure) {
  platform::FakePlatform fake;
  fake.dialogs.headless = true;
  bool ran = false;
  EXPECT_EQ(
      fake.platform.dialogs.RunDialog(
          dialog_sample::kDialog, [&](platform::Dialog&, const DialogMessage&) { ran = true; }, 0),
      -1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(fake.platform.dialogs.ChooseFolder(), std::nullopt);
}

// Answers come back in the order they were queued, folders and files apart, and nullopt stands for
// a cancelled chooser. The limit is inclusive: with 127, a path of 128 characters is dropped and
// one of 127 is returned.
TEST(FakeDialogs, ChoosersAnswerFromQueuesAndDropOverlongPaths) {
  platform::FakeDialogs fake;
  const platform::FileFilter filter{"Programme (*.exe)", "*.exe"};
  fake.AnswerFolder("/srv/xmltv");
  fake.AnswerFolder(std::nullopt);
  fake.AnswerFile("/usr/bin/tv_grab_de");
  fake.AnswerFile(std::string(128, 'a'));
  fake.AnswerFile(std::string(127, 'a'));
  EXPECT_EQ(fake.ChooseFolder(), "/srv/xmltv");
  EXPECT_EQ(fake.ChooseFolder(), std::nullopt);
  EXPECT_EQ(fake.ChooseOpenFile(filter, 127), "/usr/bin/tv_grab_de");
  // The overlong answer is used up although nothing is returned, so the next call gets the path of
  // 127 characters.
  EXPECT_EQ(fake.ChooseOpenFile(filter, 127), std::nullopt);
  EXPECT_EQ(fake.ChooseOpenFile(filter, 127), std::string(127, 'a'));
  EXPECT_EQ(fake.folder_requests(), 2);
  ASSERT_EQ(fake.file_requests().size(), 3u);
  EXPECT_EQ(fake.file_requests()[0].filter_name, "Programme (*.exe)");
  EXPECT_EQ(fake.file_requests()[0].pattern, "*.exe");
  EXPECT_EQ(fake.file_requests()[0].max_chars, 127u);
}

// Both passes move the focus off the default control first; otherwise a restored focus and the
// fallback to kEdit would look the same.
TEST(FakeDialogs, FocusComesBackOnlyThroughTheProcedure) {
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "procedure restores" : "procedure forgets");
    platform::FakeDialogs fake;
    Procedure procedure{restore};
    fake.Script([&](platform::DialogUser& u) {
      EXPECT_EQ(u.Focus(), dialog_sample::kEdit);  // the first control that takes focus
      u.FocusOn(dialog_sample::kDigits);
      u.Deactivate();
      EXPECT_EQ(u.Focus(), 0);
      u.Activate();
      EXPECT_EQ(u.Focus(), restore ? dialog_sample::kDigits : dialog_sample::kEdit);
      u.Click(dialog_sample::kOkay);
    });
    // std::ref lets the run work on this very object, so that saved can be read afterwards; a copy
    // would keep the value to itself.
    EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, std::ref(procedure), 0), 1);
    // Holds in both passes, because the procedure saves the focus whether or not it restores it.
    EXPECT_EQ(procedure.saved, dialog_sample::kDigits);
  }
}

TEST(FakeDialogs, ChangesFromInsideACommandAreDeliveredAtOnce) {
  platform::FakeDialogs fake;
  std::vector<DialogMessage> got;
  const platform::DialogProcedure procedure = [&](platform::Dialog& d, const DialogMessage& m) {
    // Recorded before the handler changes anything, so the kCheck entry stays ahead of the notices
    // its own SetText calls cause.
    got.push_back(m);
    // The change notices for kDigits come back to this same procedure; the test for kCheck lets
    // them fall through instead of setting the text again without end.
    if (m.type == DialogMessageType::kCommand && m.id == dialog_sample::kCheck) {
      d.SetText(dialog_sample::kDigits, "7");
      // Sets the result but does not cut the current message short: the notice for "8" still
      // arrives, which makes the second kEnChange in the expected list.
      d.End(3);
      d.SetText(dialog_sample::kDigits, "8");  // still inside the message: delivered
    }
  };
  fake.Script([](platform::DialogUser& u) { u.Click(dialog_sample::kCheck); });
  EXPECT_EQ(fake.RunDialog(dialog_sample::kDialog, procedure, 0), 3);
  EXPECT_THAT(
      got,
      ElementsAre(
          DialogMessage{DialogMessageType::kInit}, DialogMessage{DialogMessageType::kActivate},
          DialogMessage{DialogMessageType::kCommand, dialog_sample::kCheck, 0},
          DialogMessage{DialogMessageType::kCommand, dialog_sample::kDigits, platform::kEnChange},
          DialogMessage{DialogMessageType::kCommand, dialog_sample::kDigits, platform::kEnChange}));
}

}  // namespace
