// One table of programmatic calls and user actions with the notifications each must send, run
// against the scripted fake and against the GTK backend (on Windows the Win32 one), so that they
// cannot drift apart.
// The GTK cases need a display (the test run wraps ctest in xvfb-run); without one they fail.
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/fake/fake_dialogs.h"
#ifdef _WIN32
#include "platform/win32/dialog_script.h"
#include "platform/win32/win32_services.h"
#else
#include "platform/gtk_backend.h"
#endif
#include "tests/platform/dialog_sample.h"

namespace {

using platform::DialogMessage;
using platform::DialogMessageType;
using platform::DialogUser;
using namespace dialog_sample;

// Plays every entry of one case table through a backend and compares the messages that arrive with
// the expected ones. A runner hands the backend a script and then runs the dialog; the procedure
// in RunCases fills the lists, runs the case's program part and records messages, while the script
// performs the user's part, checks the controls and closes the dialog. Procedure and script share
// one Recording on the stack of RunCases, so a runner must have finished with both before it
// returns. Commands are compared exactly; activation messages only have to appear in order.
DialogMessage Cmd(int id, int code) { return {DialogMessageType::kCommand, id, code}; }
const DialogMessage kActivated{DialogMessageType::kActivate};
const DialogMessage kDeactivated{DialogMessageType::kDeactivate};

// Joins the messages into one string, so that a single EXPECT_EQ covers number, order and contents
// and prints them readably on failure. No messages give an empty string, which is how a silent
// case is compared.
std::string Describe(const std::vector<DialogMessage>& messages) {
  std::string out;
  for (const DialogMessage& m : messages) {
    // There is no default branch: a message type added later would leave no trace in the text, and
    // two different sequences could then compare equal. Give a new type its own branch.
    switch (m.type) {
      case DialogMessageType::kInit:
        out += "init ";
        break;
      case DialogMessageType::kActivate:
        out += "activate ";
        break;
      case DialogMessageType::kDeactivate:
        out += "deactivate ";
        break;
      case DialogMessageType::kCommand:
        out += "cmd(" + std::to_string(m.id) + "," + std::to_string(m.code) + ") ";
        break;
    }
  }
  return out;
}

// Messages are appended as they arrive, so the size of the vector at any moment marks a point in
// the course of the dialog.
struct Recording {
  std::vector<DialogMessage> messages;  // after kInit's list filling
  size_t mark = 0;                      // where an activation case starts counting
};

// One row of the table. Each of the three functions may be null, and RunCases tests them before
// the call; expected may be empty, which means that no command may arrive.
struct ContractCase {
  const char* name;
  // Run by the procedure: at kInit after the lists are filled, or (later) when the user clicks
  // the check box, once the dialog is on screen.
  std::function<void(platform::Dialog&)> program;
  // When true, the user part must click kCheck, or the program never runs. That click is itself
  // recorded, so expected then begins with Cmd(kCheck, kBnClicked).
  bool later = false;
  // Gets the recording as well, so that an activation case can set the mark between two actions.
  std::function<void(DialogUser&, Recording&)> user;
  // The click on kOkay with which RunCases closes the dialog does not belong here, since the
  // messages are copied before it. A click on kOkay made by the case itself does.
  std::vector<DialogMessage> expected;
  std::function<void(DialogUser&)> check = nullptr;
  bool activation = false;  // compare the activation messages from the mark; others: commands
};

// The table is built on the first call and then handed out by reference, so all backends walk the
// same rows. Rows are filled by position: name, program, later, user, expected, check, activation;
// the last two may be left out.
const std::vector<ContractCase>& Cases() {
  using platform::kBnClicked;
  using platform::kCbnEditChange;
  using platform::kDblClk;
  using platform::kEnChange;
  using platform::kListScrolled;
  using platform::kSelChange;
  static const std::vector<ContractCase> cases = {
      {"SetText on an edit box sends one change",
       [](auto& d) { d.SetText(kEdit, "neu"); },
       false,
       nullptr,
       {Cmd(kEdit, kEnChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kEdit), "neu"); }},
      {"SetText with the same text still sends one change",
       [](auto& d) { d.SetText(kEdit, "start"); },
       false,
       nullptr,
       {Cmd(kEdit, kEnChange)}},
      {"SetText on screen, same text, sends one change",
       [](auto& d) { d.SetText(kEdit, "start"); },
       true,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked), Cmd(kEdit, kEnChange)}},
      {"SetText on a digits-only box keeps what the program wrote",
       [](auto& d) { d.SetText(kDigits, "5x\xE4"); },
       false,
       nullptr,
       {Cmd(kDigits, kEnChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kDigits), "5x\xE4"); }},
      {"SetText on an editable combo sends an edit change",
       [](auto& d) { d.SetText(kDropCombo, "Frei"); },
       false,
       nullptr,
       {Cmd(kDropCombo, kCbnEditChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kDropCombo), "Frei"); }},
      {"SetText on a label and a button is silent",
       [](auto& d) {
         d.SetText(kName, "Titel");
         d.SetText(kOkay, "Okay!");
       },
       false,
       nullptr,
       {},
       [](DialogUser& u) {
         EXPECT_EQ(u.Text(kName), "Titel");
         EXPECT_EQ(u.Text(kOkay), "Okay!");
       }},
      {"Check is silent and checks one option of a group",
       [](auto& d) {
         // The two options form one group: checking kRadioLater takes the mark from kRadioNow,
         // while kCheck stands apart and keeps its own. None of the three calls may send a click.
         d.Check(kCheck, true);
         d.Check(kRadioNow, true);
         d.Check(kRadioLater, true);
       },
       false,
       nullptr,
       {},
       [](DialogUser& u) {
         EXPECT_TRUE(u.Checked(kCheck));
         EXPECT_FALSE(u.Checked(kRadioNow));
         EXPECT_TRUE(u.Checked(kRadioLater));
       }},
      {"An option unchecked by the program leaves none checked",
       [](auto& d) {
         // Taking the mark away must not pass it on to the other option of the group; both end up
         // unchecked, also once the dialog is on screen.
         d.Check(kRadioNow, true);
         d.Check(kRadioNow, false);
       },
       true,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked)},
       [](DialogUser& u) {
         EXPECT_FALSE(u.Checked(kRadioNow));
         EXPECT_FALSE(u.Checked(kRadioLater));
       }},
      {"Select is silent on every list",
       [](auto& d) {
         // Indexes count from 0, so 2 in kDropList is "Drei" and 1 in kDropCombo is "Zwei".
         d.Select(kList, 3);
         d.Select(kDropList, 2);
         d.Select(kDropCombo, 1);
       },
       false,
       nullptr,
       {},
       [](DialogUser& u) {
         EXPECT_EQ(u.Selection(kList), 3);
         EXPECT_EQ(u.Text(kDropList), "Drei");
         EXPECT_EQ(u.Text(kDropCombo), "Zwei");
         EXPECT_EQ(u.Selection(kDropCombo), 1);
       }},
      {"Select -1 empties an editable combo",
       [](auto& d) {
         d.Select(kDropCombo, 1);
         // Selecting -1 clears the text of the combo along with its selection; the entries stay.
         d.Select(kDropCombo, -1);
         // The list has twelve entries, so 99 matches none. The selection must read -1 afterwards
         // and not be moved to the last entry.
         d.Select(kList, 99);
       },
       false,
       nullptr,
       {},
       [](DialogUser& u) {
         EXPECT_EQ(u.Text(kDropCombo), "");
         EXPECT_EQ(u.Selection(kDropCombo), -1);
         EXPECT_EQ(u.Selection(kList), -1);
       }},
      {"SetTopIndex is silent, before and after the dialog shows",
       [](auto& d) { d.SetTopIndex(kScrollList, 4); },
       false,
       nullptr,
       {},
       [](DialogUser& u) { EXPECT_EQ(u.TopIndex(kScrollList), 4); }},
      {"SetTopIndex on screen is silent",
       [](auto& d) { d.SetTopIndex(kScrollList, 3); },
       true,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked)},
       [](DialogUser& u) { EXPECT_EQ(u.TopIndex(kScrollList), 3); }},
      {"List edits keep the selection on its entry and send nothing",
       [](auto& d) {
         // The selection follows its entry, not its index: inserting in front moves it from 2 to
         // 3, deleting that new entry moves it back to 2, and deleting the selected entry itself
         // leaves -1.
         d.Select(kList, 2);
         d.Insert(kList, 0, "Null");
         EXPECT_EQ(d.Selection(kList), 3);
         d.Delete(kList, 0);
         EXPECT_EQ(d.Selection(kList), 2);
         d.Delete(kList, 2);
         EXPECT_EQ(d.Selection(kList), -1);
         // Add returns the index of the new entry: twelve entries less the deleted one leave 0 to
         // 10, so "Neu" gets 11.
         EXPECT_EQ(d.Add(kList, "Neu"), 11);
         // An index past the end inserts nothing, whereas -1 appends.
         d.Insert(kList, 99, "nie");
         d.Insert(kList, -1, "Ende");
       },
       true,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked)},
       [](DialogUser& u) {
         // Eleven entries left over plus "Neu" and "Ende" make 13; the refused "nie" is not among
         // them. The last valid index is 12, so asking for 13 below yields an empty text.
         EXPECT_EQ(u.Count(kList), 13);
         EXPECT_EQ(u.ItemText(kList, 2), "Vier");
         EXPECT_EQ(u.ItemText(kList, 11), "Neu");
         EXPECT_EQ(u.ItemText(kList, 12), "Ende");
         EXPECT_EQ(u.ItemText(kList, 13), "");
       }},
      {"Clear empties a list and an editable combo silently",
       [](auto& d) {
         d.Select(kList, 1);
         d.Select(kDropCombo, 1);
         // Both controls have a selected entry at this point, so clearing has to drop the
         // selection too, and the combo's text with it, without reporting either.
         d.Clear(kList);
         d.Clear(kDropCombo);
       },
       true,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked)},
       [](DialogUser& u) {
         EXPECT_EQ(u.Count(kList), 0);
         EXPECT_EQ(u.Selection(kList), -1);
         EXPECT_EQ(u.Count(kDropCombo), 0);
         EXPECT_EQ(u.Text(kDropCombo), "");
         // A control that was not cleared keeps its entries.
         EXPECT_EQ(u.Count(kDropList), 12);
       }},
      {"Unknown ids and calls a control does not take change nothing",
       [](auto& d) {
         // No control has the id 999. Calls that change something are ignored, and queries give a
         // neutral answer: -1 for indexes and counts, an empty text, or false. The same holds for
         // a known control of the wrong kind, such as Add on an edit box or SetTopIndex on a
         // drop-down list.
         d.SetText(999, "x");
         d.Check(999, true);
         d.Check(kEdit, true);
         d.Enable(999, false);
         d.SetFocus(999);
         d.Select(999, 1);
         d.SetTopIndex(kDropList, 3);
         d.SetText(kList, "x");
         EXPECT_EQ(d.Add(999, "x"), -1);
         EXPECT_EQ(d.Add(kEdit, "x"), -1);
         EXPECT_EQ(d.Text(999), "");
         EXPECT_EQ(d.Count(999), -1);
         EXPECT_EQ(d.ItemText(kList, 99), "");
         EXPECT_EQ(d.Selection(999), -1);
         EXPECT_EQ(d.TopIndex(kDropList), -1);
         EXPECT_FALSE(d.Checked(999));
       },
       false,
       nullptr,
       {},
       [](DialogUser& u) {
         EXPECT_FALSE(u.Exists(999));
         EXPECT_FALSE(u.Checked(kEdit));
         EXPECT_EQ(u.Text(kList), "");
       }},
      {"Typing sends a change",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Type(kEdit, "getippt \xFC"); },
       {Cmd(kEdit, kEnChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kEdit), "getippt \xFC"); }},
      {"Typing the same text sends nothing",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Type(kEdit, "start"); },
       {}},
      {"Typing into a digits-only box keeps the digits",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Type(kDigits, "4x2"); },
       {Cmd(kDigits, kEnChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kDigits), "42"); }},
      {"Typing into an editable combo sends an edit change and drops its selection",
       [](auto& d) { d.Select(kDropCombo, 1); },
       false,
       [](DialogUser& u, Recording&) { u.Type(kDropCombo, "Eigenes"); },
       {Cmd(kDropCombo, kCbnEditChange)},
       [](DialogUser& u) {
         // The typed text matches no selected entry any more, so the selection made by the program
         // goes back to -1.
         EXPECT_EQ(u.Text(kDropCombo), "Eigenes");
         EXPECT_EQ(u.Selection(kDropCombo), -1);
       }},
      {"A click on a check box toggles it and sends the click",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Click(kCheck); },
       {Cmd(kCheck, kBnClicked)},
       [](DialogUser& u) { EXPECT_TRUE(u.Checked(kCheck)); }},
      {"A click on an option checks it alone and sends its click only",
       [](auto& d) { d.Check(kRadioNow, true); },
       false,
       [](DialogUser& u, Recording&) { u.Click(kRadioLater); },
       {Cmd(kRadioLater, kBnClicked)},
       [](DialogUser& u) {
         // kRadioNow loses its mark through this click but must not report it; expected holds the
         // click of kRadioLater alone.
         EXPECT_TRUE(u.Checked(kRadioLater));
         EXPECT_FALSE(u.Checked(kRadioNow));
       }},
      {"A click on the checked option sends its click again",
       [](auto& d) { d.Check(kRadioNow, true); },
       false,
       [](DialogUser& u, Recording&) { u.Click(kRadioNow); },
       {Cmd(kRadioNow, kBnClicked)},
       [](DialogUser& u) { EXPECT_TRUE(u.Checked(kRadioNow)); }},
      {"A disabled control takes no input",
       [](auto& d) {
         // Disabling is silent as well. The click and the typing that follow must neither change
         // the controls nor send anything, so the edit box still holds its opening text.
         d.Enable(kCheck, false);
         d.Enable(kEdit, false);
       },
       false,
       [](DialogUser& u, Recording&) {
         u.Click(kCheck);
         u.Type(kEdit, "nichts");
       },
       {},
       [](DialogUser& u) {
         EXPECT_FALSE(u.Enabled(kCheck));
         EXPECT_FALSE(u.Checked(kCheck));
         EXPECT_EQ(u.Text(kEdit), "start");
       }},
      {"A pick in a list sends a selection change once",
       nullptr,
       false,
       [](DialogUser& u, Recording&) {
         // The second pick changes nothing and so sends nothing. A double-click is different: it
         // sends the selection change even on the entry that is already selected.
         u.Choose(kList, 2);
         u.Choose(kList, 2);
       },
       {Cmd(kList, kSelChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Selection(kList), 2); }},
      {"A pick in a drop-down list sends a selection change",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Choose(kDropList, 4); },
       {Cmd(kDropList, kSelChange)},
       [](DialogUser& u) { EXPECT_EQ(u.Text(kDropList), "F\xFCnf"); }},
      {"A pick in an editable combo sends a selection change only",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.Choose(kDropCombo, 11); },
       {Cmd(kDropCombo, kSelChange)},
       [](DialogUser& u) {
         // The pick changes the text of the combo, yet only kSelChange may arrive. kCbnEditChange
         // is kept for SetText and typing.
         EXPECT_EQ(u.Text(kDropCombo), "Zw\xF6lf");
         EXPECT_EQ(u.Selection(kDropCombo), 11);
       }},
      {"A double-click sends a selection change, then the double-click",
       nullptr,
       false,
       [](DialogUser& u, Recording&) { u.DoubleClick(kList, 1); },
       {Cmd(kList, kSelChange), Cmd(kList, kDblClk)},
       [](DialogUser& u) { EXPECT_EQ(u.Selection(kList), 1); }},
      {"A double-click on the selected entry sends both too",
       [](auto& d) { d.Select(kList, 4); },
       false,
       [](DialogUser& u, Recording&) { u.DoubleClick(kList, 4); },
       {Cmd(kList, kSelChange), Cmd(kList, kDblClk)}},
      {"Scrolling a list reports its new first entry once",
       nullptr,
       false,
       [](DialogUser& u, Recording&) {
         // Scrolling to the entry that is already on top is no change, so the second call sends
         // nothing.
         u.Scroll(kScrollList, 3);
         u.Scroll(kScrollList, 3);
       },
       {Cmd(kScrollList, kListScrolled)},
       [](DialogUser& u) { EXPECT_EQ(u.TopIndex(kScrollList), 3); }},
      {"Closing sends cancel and leaves the dialog to its procedure",
       nullptr,
       false,
       [](DialogUser& u, Recording&) {
         // Closing is only a request, sent as kIdCancel. The procedure in RunCases ends the dialog
         // on kOkay alone, so it must still be open here.
         u.Close();
         EXPECT_TRUE(u.IsOpen());
       },
       {Cmd(platform::kIdCancel, 0)}},
      {"Escape sends cancel; Enter in a box sends OK",
       nullptr,
       false,
       [](DialogUser& u, Recording&) {
         u.PressEscape();
         // Escape has left the dialog open, so the script can go on. What Enter does depends on
         // the focus: in a box it sends kIdOk and leaves the focus there, on a button it clicks
         // that button.
         u.FocusOn(kEdit);
         u.PressEnter();
         EXPECT_EQ(u.Focus(), kEdit);
       },
       {Cmd(platform::kIdCancel, 0), Cmd(platform::kIdOk, 0)}},
      {"Enter on a focused button clicks it",
       nullptr,
       false,
       [](DialogUser& u, Recording&) {
         // The procedure answers this click with End(1), so the dialog is already closed when the
         // user part returns. RunCases therefore asks IsOpen before its own closing click.
         u.FocusOn(kOkay);
         u.PressEnter();
       },
       {Cmd(kOkay, kBnClicked)}},
      {"Deactivation and activation are reported",
       nullptr,
       false,
       [](DialogUser& u, Recording& r) {
         u.Activate();
         // Activation messages from the opening of the dialog and from the call above lie before
         // the mark and are not compared.
         r.mark = r.messages.size();
         u.Deactivate();
         u.Activate();
       },
       {kDeactivated, kActivated},
       nullptr,
       true},
  };
  return cases;
}

// Runs one case through a backend: the runner queues the script, then shows the dialog.
using Runner = std::function<int(const platform::DialogTemplate&, const platform::DialogProcedure&,
                                 platform::DialogScript)>;

// Example for a later case: the click on kCheck is recorded first, then the procedure runs the
// program, whose SetText on kEdit sends kEnChange; the result is Cmd(kCheck, kBnClicked),
// Cmd(kEdit, kEnChange).
void RunCases(const Runner& run) {
  for (const ContractCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Recording recording;
    bool recording_on = false;
    const platform::DialogProcedure procedure = [&](platform::Dialog& d, const DialogMessage& m) {
      if (m.type == DialogMessageType::kInit) {
        FillLists(d);
        // Switched on after the lists are filled and before the program runs: messages caused by
        // filling are dropped, those caused by the program count. kInit itself is not recorded.
        recording_on = true;
        if (c.program && !c.later) c.program(d);
        return;
      }
      // Recorded before the program is started below, so the click that triggers a program stands
      // ahead of the messages the program causes.
      if (recording_on) recording.messages.push_back(m);
      if (m.type != DialogMessageType::kCommand) return;
      // Any command from kCheck starts the program, so a later program must not cause one itself.
      if (m.id == kCheck && c.later && c.program) c.program(d);
      if (m.id == kOkay && m.code == platform::kBnClicked) d.End(1);
    };
    std::vector<DialogMessage> seen;
    const int result = run(kDialog, procedure, [&](DialogUser& u) {
      if (c.user) c.user(u, recording);
      if (c.check) c.check(u);
      // Copied while the dialog is normally still open, which keeps the closing click and whatever
      // closing sends out of the comparison.
      seen = recording.messages;
      if (u.IsOpen()) u.Click(kOkay);
      EXPECT_FALSE(u.IsOpen());
    });
    // 1 is the value the procedure passes to End, so this also shows that the dialog ended through
    // kOkay.
    EXPECT_EQ(result, 1);
    std::vector<DialogMessage> compared;
    for (size_t i = c.activation ? recording.mark : 0; i < seen.size(); ++i) {
      const bool is_activation = seen[i].type != DialogMessageType::kCommand;
      // Keeps one kind of message only: command cases ignore activation, which the window system
      // can cause on its own, and the activation case ignores commands.
      if (is_activation == c.activation) compared.push_back(seen[i]);
    }
    if (c.activation) {
      // Focus may also move between windows of other tests on the same display: the expected
      // messages must come in order, others may come between them.
      size_t next = 0;
      for (const DialogMessage& m : compared) {
        // Steps on only when the next expected message turns up. Received activate, deactivate,
        // activate against expected deactivate, activate takes next through 0, 1, 2 and passes.
        // The size test stops the reading once all are found.
        if (next < c.expected.size() && m == c.expected[next]) ++next;
      }
      EXPECT_EQ(next, c.expected.size()) << Describe(compared);
      continue;
    }
    EXPECT_EQ(Describe(compared), Describe(c.expected));
  }
}

TEST(DialogContract, Fake) {
  RunCases([](const platform::DialogTemplate& dialog, const platform::DialogProcedure& procedure,
              platform::DialogScript script) {
    // A new fake for each case, so no script or record carries over from the one before.
    platform::FakeDialogs fake;
    fake.Script(std::move(script));
    return fake.RunDialog(dialog, procedure, 0);
  });
}

#ifdef _WIN32
TEST(DialogContract, Win32) {
  RunCases([](const platform::DialogTemplate& dialog, const platform::DialogProcedure& procedure,
              platform::DialogScript script) {
    // The script is set aside for the next dialog and therefore has to be handed over before
    // RunDialog.
    platform::SetNextWin32DialogScript(std::move(script));
    return platform::Win32Dialogs().RunDialog(dialog, procedure, 0);
  });
}
#else
TEST(DialogContract, Gtk) {
  // Set before the GTK module is loaded, because the libraries read these variables when they
  // start. The memory backend leaves the user's stored settings alone, and the second variable
  // turns off the accessibility bridge. The last argument 0 keeps a value that is already set.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  platform::GtkBackend* gtk = platform::LoadGtkBackend();
  // A fatal assertion, since the next line already uses the pointer.
  ASSERT_NE(gtk, nullptr) << "the GTK module did not load";
  ASSERT_TRUE(gtk->Available()) << "no display: run the tests under xvfb-run";
  RunCases([gtk](const platform::DialogTemplate& dialog, const platform::DialogProcedure& procedure,
                 platform::DialogScript script) {
    // The probe is passed to the script as its DialogUser, so the table's user parts drive real
    // GTK widgets unchanged. The lambda holds its own copy of the script.
    gtk->SetNextScript([script](platform::GtkWindowProbe& probe) { script(probe); });
    return gtk->RunDialog(dialog, procedure);
  });
}
#endif

}  // namespace
