/*
 * Runs dialogs without a screen: a test queues scripts and chooser answers, and each dialog shown
 * takes the next script, which plays the user against the real dialog procedure. User actions
 * change the control's state first and then notify the procedure, which reads and changes the same
 * state through the calls open to it. Focus, activation and the end of the dialog are shared by
 * both sides, and acting on an ended dialog is reported as a script failure. Messages and results
 * are recorded for the test to look at afterwards.
 */
#include "platform/fake/fake_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef METERS_FAKE_GTEST
#include <gtest/gtest.h>
#endif

namespace platform {
namespace {

bool HasItems(ControlKind kind) {
  return kind == ControlKind::kListBox || kind == ControlKind::kDropList ||
         kind == ControlKind::kDropCombo;
}

bool IsCombo(ControlKind kind) {
  return kind == ControlKind::kDropList || kind == ControlKind::kDropCombo;
}

}  // namespace

// With gtest the failure is noted and execution goes on, so callers still have to return a usable
// value. Without it the process aborts.
void FailFakeScript(const std::string& message) {
#ifdef METERS_FAKE_GTEST
  ADD_FAILURE() << message;
#else
  std::fprintf(stderr, "fake dialogs: %s\n", message.c_str());
  std::abort();
#endif
}

FakeDialog::FakeDialog(const DialogTemplate& dialog, const DialogProcedure& procedure)
    : template_(dialog), procedure_(procedure) {
  size_t group = 0;
  bool previous_radio = false;
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const ControlTemplate& source = dialog.controls[i];
    Control control;
    // Points into the caller's template, so the array of controls has to outlive this dialog.
    control.source = &source;
    // List and combo boxes start empty; a text given for them in the template is ignored.
    if (!HasItems(source.kind)) control.text = std::string(source.text);
    if (source.kind == ControlKind::kRadio) {
      // A group is named by the index of its first button. Buttons at 2, 3, 4 and 5 with
      // kGroupStart on 4 get the groups 2, 2, 4, 4. A button after another kind of control starts
      // a group even without the flag.
      if (!previous_radio || (source.style & kGroupStart) != 0) group = i;
      control.group = group;
    }
    previous_radio = source.kind == ControlKind::kRadio;
    controls_.push_back(std::move(control));
  }
}

void FakeDialog::Start() {
  Send({DialogMessageType::kInit});
  // The procedure may end the dialog during kInit; then it gets neither a focus nor kActivate.
  if (ended_) return;
  // A focus the procedure chose during kInit is kept.
  if (!focus_set_) FocusFirst();
  active_ = true;
  Send({DialogMessageType::kActivate});
}

FakeDialog::Control* FakeDialog::Find(int id) {
  // Id 0 stands for no control and is never found, even if the template uses it. When an id occurs
  // twice, the first control answers.
  if (id == 0) return nullptr;
  for (Control& control : controls_) {
    if (control.source->id == id) return &control;
  }
  return nullptr;
}

FakeDialog::Control* FakeDialog::FindKind(int id, bool lists_only) {
  Control* control = Find(id);
  if (control == nullptr) return nullptr;
  if (lists_only && !HasItems(control->source->kind)) return nullptr;
  return control;
}

bool FakeDialog::Running(const char* action) {
  if (!ended_) return true;
  FailFakeScript(std::string(action) + " on dialog \"" + std::string(template_.caption) +
                 "\" after it ended");
  return false;
}

// Separates two cases: acting after the end is a mistake in the script and is reported, while an
// unknown or disabled control just takes no input.
FakeDialog::Control* FakeDialog::UserTarget(int id, const char* action) {
  if (!Running(action)) return nullptr;
  Control* control = Find(id);
  if (control == nullptr || !control->enabled) return nullptr;
  return control;
}

void FakeDialog::Send(const DialogMessage& message) {
  // Recorded before the procedure runs, so the list keeps the sending order even when the
  // procedure causes further messages while handling this one.
  messages_.push_back(message);
  if (procedure_) procedure_(*this, message);
}

void FakeDialog::FocusFirst() {
  // Stays 0 when no enabled control can take the focus.
  focus_ = 0;
  for (const Control& control : controls_) {
    if (control.enabled && ControlTakesFocus(control.source->kind)) {
      focus_ = control.source->id;
      return;
    }
  }
}

int FakeDialog::MaxTop(const Control& control) const {
  // Rows of 13 pixels inside a one-pixel frame, at the 6 x 13 base units of Arial 8.
  const int inner = MulDiv(control.source->rect.h, 13, 8) - 2;
  // A list 50 units high has 81 pixels, 79 inside the frame. Ten items need 130, which leaves 51,
  // and 51 / 13 = 3 is the last possible top entry. Five items need 65, fit, and give 0.
  const int max_value = static_cast<int>(control.items.size()) * 13 - inner;
  return max_value <= 0 ? 0 : max_value / 13;
}

std::string FakeDialog::Text(int id) {
  Control* control = Find(id);
  if (control == nullptr) return "";
  switch (control->source->kind) {
    case ControlKind::kListBox:
      return "";
    case ControlKind::kDropList:
      return control->selection >= 0 ? control->items[static_cast<size_t>(control->selection)] : "";
    default:
      return control->text;
  }
}

void FakeDialog::SetText(int id, std::string_view text) {
  Control* control = Find(id);
  if (control == nullptr) return;
  switch (control->source->kind) {
    case ControlKind::kListBox:
    case ControlKind::kDropList:
      return;
    case ControlKind::kEdit:
      control->text = std::string(text);
      // The text is stored first, so the procedure reads the new one. Since this is sent even for
      // an equal text, a procedure that sets the same box again while handling it has to guard
      // against endless recursion.
      Command(id, kEnChange);
      return;
    case ControlKind::kDropCombo:
      // New text in the edit part leaves no entry selected.
      if (control->text != text) control->selection = -1;
      control->text = std::string(text);
      Command(id, kCbnEditChange);
      return;
    default:
      control->text = std::string(text);
      return;
  }
}

bool FakeDialog::Checked(int id) {
  Control* control = Find(id);
  return control != nullptr && control->checked;
}

void FakeDialog::Check(int id, bool checked) {
  Control* control = Find(id);
  if (control == nullptr) return;
  const ControlKind kind = control->source->kind;
  if (kind != ControlKind::kCheck && kind != ControlKind::kRadio) return;
  // Clears the whole group, this button included, before setting it below. Unchecking a button
  // leaves the others alone, so a group can end up with none checked.
  if (kind == ControlKind::kRadio && checked) {
    for (Control& other : controls_) {
      if (other.source->kind == ControlKind::kRadio && other.group == control->group) {
        other.checked = false;
      }
    }
  }
  control->checked = checked;
}

void FakeDialog::Enable(int id, bool enabled) {
  Control* control = Find(id);
  if (control != nullptr) control->enabled = enabled;
}

bool FakeDialog::Enabled(int id) {
  Control* control = Find(id);
  return control != nullptr && control->enabled;
}

int FakeDialog::Add(int id, std::string_view text) {
  Control* control = FindKind(id, true);
  if (control == nullptr) return -1;
  control->items.emplace_back(text);
  return static_cast<int>(control->items.size()) - 1;
}

void FakeDialog::Insert(int id, int index, std::string_view text) {
  Control* control = FindKind(id, true);
  if (control == nullptr) return;
  const int count = static_cast<int>(control->items.size());
  if (index < -1 || index > count) return;
  if (index == -1) index = count;
  control->items.insert(control->items.begin() + index, std::string(text));
  // Keeps the same entry selected: with entry 2 selected, inserting at 1 or 2 moves the selection
  // to 3. No selection (-1) is below any index and stays.
  if (control->selection >= index) ++control->selection;
}

void FakeDialog::Delete(int id, int index) {
  Control* control = FindKind(id, true);
  if (control == nullptr || index < 0 || index >= static_cast<int>(control->items.size())) return;
  control->items.erase(control->items.begin() + index);
  // Deleting the selected entry leaves none selected; deleting one before it moves the selection
  // down with its entry. The edit part of a combo box keeps its text.
  if (control->selection == index) {
    control->selection = -1;
  } else if (control->selection > index) {
    --control->selection;
  }
  // A shorter list may no longer allow the old top entry.
  control->top = std::min(control->top, MaxTop(*control));
}

void FakeDialog::Clear(int id) {
  Control* control = FindKind(id, true);
  if (control == nullptr) return;
  control->items.clear();
  control->selection = -1;
  control->top = 0;
  if (control->source->kind == ControlKind::kDropCombo) control->text.clear();
}

int FakeDialog::Count(int id) {
  Control* control = FindKind(id, true);
  return control == nullptr ? -1 : static_cast<int>(control->items.size());
}

std::string FakeDialog::ItemText(int id, int index) {
  Control* control = FindKind(id, true);
  if (control == nullptr || index < 0 || index >= static_cast<int>(control->items.size()))
    return "";
  return control->items[static_cast<size_t>(index)];
}

int FakeDialog::Selection(int id) {
  Control* control = FindKind(id, true);
  return control == nullptr ? -1 : control->selection;
}

void FakeDialog::Select(int id, int index) {
  Control* control = FindKind(id, true);
  if (control == nullptr) return;
  // Any index outside the list becomes -1, so the stored selection can be used as an index
  // whenever it is not negative.
  if (index < 0 || index >= static_cast<int>(control->items.size())) index = -1;
  control->selection = index;
  if (control->source->kind == ControlKind::kDropCombo) {
    control->text = index >= 0 ? control->items[static_cast<size_t>(index)] : "";
  }
}

int FakeDialog::TopIndex(int id) {
  Control* control = FindKind(id, true);
  if (control == nullptr || control->source->kind != ControlKind::kListBox) return -1;
  return control->top;
}

void FakeDialog::SetTopIndex(int id, int index) {
  Control* control = FindKind(id, true);
  if (control == nullptr || control->source->kind != ControlKind::kListBox) return;
  control->top = std::clamp(index, 0, MaxTop(*control));
}

void FakeDialog::SetFocus(int id) {
  if (id != 0 && Find(id) == nullptr) return;
  focus_ = id;
  // Tells Start and Activate that the procedure has chosen, so they do not pick a control
  // themselves. Choosing 0, no focus, counts as a choice too.
  focus_set_ = true;
}

void FakeDialog::End(int result) {
  // The first result stands; later calls change nothing.
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

void FakeDialog::Type(int id, std::string_view text) {
  Control* control = UserTarget(id, "Type");
  if (control == nullptr) return;
  const ControlKind kind = control->source->kind;
  if (kind != ControlKind::kEdit && kind != ControlKind::kDropCombo) return;
  focus_ = id;
  std::string typed;
  for (char c : text) {
    if ((control->source->style & kDigitsOnly) == 0 || (c >= '0' && c <= '9')) typed += c;
  }
  // Compared after the digits are filtered out: typing "1a2" into a digits-only box that holds
  // "12" changes nothing and sends nothing.
  if (typed == control->text) return;
  control->text = typed;
  if (kind == ControlKind::kDropCombo) {
    // Typed text belongs to no entry, even if it equals one.
    control->selection = -1;
    Command(id, kCbnEditChange);
  } else {
    Command(id, kEnChange);
  }
}

void FakeDialog::Click(int id) {
  Control* control = UserTarget(id, "Click");
  if (control == nullptr) return;
  switch (control->source->kind) {
    case ControlKind::kPushButton:
      break;
    case ControlKind::kCheck:
      control->checked = !control->checked;
      break;
    case ControlKind::kRadio:
      // Check clears the rest of the group. Clicking a button that is already checked still sends
      // kBnClicked below.
      Check(id, true);
      break;
    default:
      // Other kinds leave before the focus moves, so clicking a label or an edit box has no effect
      // at all.
      return;
  }
  focus_ = id;
  Command(id, kBnClicked);
}

void FakeDialog::Choose(int id, int index) {
  Control* control = UserTarget(id, "Choose");
  if (control == nullptr || !HasItems(control->source->kind)) return;
  if (index < 0 || index >= static_cast<int>(control->items.size())) return;
  focus_ = id;
  // Picking the selected entry again moves the focus but sends nothing.
  if (control->selection == index) return;
  control->selection = index;
  if (IsCombo(control->source->kind)) control->text = control->items[static_cast<size_t>(index)];
  Command(id, kSelChange);
}

void FakeDialog::DoubleClick(int id, int index) {
  Control* control = UserTarget(id, "DoubleClick");
  if (control == nullptr || control->source->kind != ControlKind::kListBox) return;
  if (index < 0 || index >= static_cast<int>(control->items.size())) return;
  focus_ = id;
  control->selection = index;
  // Sent even when the entry was already selected, unlike in Choose.
  Command(id, kSelChange);
  // The procedure may have ended the dialog on the selection change; the second message is then
  // dropped.
  if (!ended_) Command(id, kDblClk);
}

void FakeDialog::Scroll(int id, int top_index) {
  Control* control = UserTarget(id, "Scroll");
  if (control == nullptr || control->source->kind != ControlKind::kListBox) return;
  const int top = std::clamp(top_index, 0, MaxTop(*control));
  // Compared after clamping: in a list whose last possible top entry is 3 and which already stands
  // there, scrolling to 9 sends nothing.
  if (top == control->top) return;
  control->top = top;
  Command(id, kListScrolled);
}

void FakeDialog::FocusOn(int id) {
  Control* control = UserTarget(id, "FocusOn");
  if (control != nullptr && ControlTakesFocus(control->source->kind)) focus_ = id;
}

void FakeDialog::Deactivate() {
  if (!Running("Deactivate") || !active_) return;
  active_ = false;
  Send({DialogMessageType::kDeactivate});
  // Cleared only after the message, so the procedure can still ask which control had the focus.
  focus_ = 0;
}

void FakeDialog::Activate() {
  if (!Running("Activate") || active_) return;
  active_ = true;
  // Reset so that the test below sees only a focus set while this message is handled. Otherwise
  // the focus goes to the first control that can take it, not back to the one that had it before.
  focus_set_ = false;
  Send({DialogMessageType::kActivate});
  if (!focus_set_ && focus_ == 0) FocusFirst();
}

void FakeDialog::Close() {
  if (!Running("Close")) return;
  // Only sends the command; the dialog stays open until the procedure calls End.
  Command(kIdCancel, 0);
}

void FakeDialog::PressEnter() {
  if (!Running("PressEnter")) return;
  Control* focused = Find(focus_);
  // A focused push button takes Enter as a click. With no focus, Find(0) gives null and the
  // command kIdOk is sent.
  if (focused != nullptr && focused->enabled && focused->source->kind == ControlKind::kPushButton) {
    Command(focus_, kBnClicked);
  } else {
    Command(kIdOk, 0);
  }
}

void FakeDialog::PressEscape() {
  if (!Running("PressEscape")) return;
  Command(kIdCancel, 0);
}

void FakeDialogs::Script(DialogScript script) {
  // Without a caption the script accepts whichever dialog comes next.
  scripts_.push_back({std::nullopt, std::move(script)});
}

void FakeDialogs::Script(std::string caption, DialogScript script) {
  scripts_.push_back({std::move(caption), std::move(script)});
}

int FakeDialogs::RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure,
                           intptr_t owner) {
  const std::string caption(dialog.caption);
  // Tested first, so a headless run uses up no script and reports no failure.
  if (headless) {
    shown_.push_back({caption, owner, -1, {}});
    return -1;
  }
  if (scripts_.empty()) {
    FailFakeScript("dialog \"" + caption + "\" shown with no script queued");
    shown_.push_back({caption, owner, -1, {}});
    return -1;
  }
  // Taken off the queue before the dialog runs, so a dialog opened from inside the procedure gets
  // the script after this one.
  Pending next = std::move(scripts_.front());
  scripts_.pop_front();
  // A wrong caption is reported, but the script still runs against the dialog that was shown.
  if (next.caption && *next.caption != caption) {
    FailFakeScript("dialog \"" + caption + "\" shown, the script was for \"" + *next.caption +
                   "\"");
  }
  FakeDialog running(dialog, procedure);
  running.Start();
  if (next.script) next.script(running);
  int result = running.result();
  // A script has to bring the procedure to call End. If it does not, the caller gets -1, the same
  // value as when nothing could be shown.
  if (!running.ended()) {
    FailFakeScript("dialog \"" + caption + "\" still open when its script ended");
    result = -1;
  }
  // Added once the dialog is over, so a dialog opened from within another is listed before the
  // outer one.
  shown_.push_back({caption, owner, result, running.messages()});
  return result;
}

std::optional<std::string> FakeDialogs::ChooseFolder() {
  // Counted before the other tests, so headless and unanswered requests are included.
  ++folder_requests_;
  if (headless) return std::nullopt;
  if (folders_.empty()) {
    FailFakeScript("folder chooser shown with no answer queued");
    return std::nullopt;
  }
  // A queued nullopt plays a user who cancels, which differs from an empty queue, reported above
  // as a failure.
  std::optional<std::string> answer = std::move(folders_.front());
  folders_.pop_front();
  return answer;
}

std::optional<std::string> FakeDialogs::ChooseOpenFile(const FileFilter& filter, size_t max_chars) {
  file_requests_.push_back({std::string(filter.name), std::string(filter.pattern), max_chars});
  if (headless) return std::nullopt;
  if (files_.empty()) {
    FailFakeScript("file chooser shown with no answer queued");
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(files_.front());
  files_.pop_front();
  // The answer is used up even when it is too long. A path of exactly max_chars still passes.
  if (answer && answer->size() > max_chars) return std::nullopt;
  return answer;
}

}  // namespace platform
