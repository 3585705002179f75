// A user at a Windows dialog, for the dialog tests: each action is what the system sends for the
// user's input (clicks, picks, keys through the dialog manager), the state is read back.
#include <windows.h>

#include "platform/win32/dialog_script.h"
#include "platform/win32/win32_services.h"

namespace platform {
namespace {

// Actions on a control pass through Usable, so they do nothing once the dialog has ended or while
// the control is disabled. Text, selection and focus are read through reads_, so a test sees the
// values the dialog's procedure would read.
class Win32DialogUser final : public DialogUser {
 public:
  Win32DialogUser(HWND window, const DialogTemplate& dialog, Dialog& reads, const bool& ended)
      : window_(window), template_(dialog), reads_(reads), ended_(ended) {}

  void Type(int id, std::string_view text) override {
    const ControlTemplate* control = Find(id);
    HWND item = Usable(id);
    if (control == nullptr || item == nullptr) return;
    if (control->kind != ControlKind::kEdit && control->kind != ControlKind::kDropCombo) return;
    FocusOn(id);
    std::string typed(text);
    // WM_SETTEXT bypasses an edit control's own digit filter, which acts on typed keys, so the
    // filter is applied here: "1a2" becomes "12".
    if ((control->style & kDigitsOnly) != 0) {
      typed.clear();
      for (const char c : text) {
        if (c >= '0' && c <= '9') typed += c;
      }
    }
    // Compared after filtering: setting an equal text could still send a change that a user who
    // altered nothing wouldn't cause.
    if (reads_.Text(id) == typed) return;
    if (control->kind == ControlKind::kEdit) {
      // The edit control itself tells its dialog of the change.
      SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideFromCp1252(typed).c_str()));
      return;
    }
    // A combo box tells of typing only, not of a set text: typed text leaves no entry selected
    // and sends the edit change, as the combo would.
    SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // Must follow CB_SETCURSEL, since selecting -1 also clears the combo's edit field.
    SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideFromCp1252(typed).c_str()));
    Notify(id, CBN_EDITCHANGE);
  }

  void Click(int id) override {
    HWND item = Usable(id);
    const ControlTemplate* control = Find(id);
    if (item == nullptr || control == nullptr) return;
    if (control->kind != ControlKind::kPushButton && control->kind != ControlKind::kCheck &&
        control->kind != ControlKind::kRadio) {
      return;
    }
    FocusOn(id);
    SendMessageW(item, BM_CLICK, 0, 0);
  }

  void Choose(int id, int index) override {
    const ControlTemplate* control = Find(id);
    HWND item = Usable(id);
    if (control == nullptr || item == nullptr || index < 0 || index >= reads_.Count(id)) return;
    const bool list = control->kind == ControlKind::kListBox;
    if (!list && control->kind != ControlKind::kDropList &&
        control->kind != ControlKind::kDropCombo) {
      return;
    }
    FocusOn(id);
    if (reads_.Selection(id) == index) return;
    SendMessageW(item, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL and CB_SETCURSEL don't notify the parent, so the message that a user's pick
    // would cause is sent by hand.
    Notify(id, list ? LBN_SELCHANGE : CBN_SELCHANGE);
  }

  void DoubleClick(int id, int index) override {
    const ControlTemplate* control = Find(id);
    if (control == nullptr || control->kind != ControlKind::kListBox || Usable(id) == nullptr ||
        index < 0 || index >= reads_.Count(id)) {
      return;
    }
    // Both notifications, also on the entry already selected.
    FocusOn(id);
    SendMessageW(GetDlgItem(window_, id), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(id, LBN_SELCHANGE);
    Notify(id, LBN_DBLCLK);
  }

  void Scroll(int id, int top_index) override {
    const ControlTemplate* control = Find(id);
    HWND item = Usable(id);
    if (control == nullptr || item == nullptr || control->kind != ControlKind::kListBox) return;
    // WM_VSCROLL lies outside the LB_ message range, so the dialog's list hook takes it for a
    // user's scroll and compares the top entry afterwards. The position travels in the high word,
    // which limits it to 65535.
    SendMessageW(item, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top_index < 0 ? 0 : top_index), 0);
  }

  void FocusOn(int id) override {
    if (HWND item = Usable(id)) {
      // Going through the dialog manager instead of calling SetFocus keeps the default button in
      // step with the focus; TRUE says that WPARAM is a window handle.
      SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
    }
  }

  void Deactivate() override { SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0); }
  void Activate() override { SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0); }
  void Close() override { SendMessageW(window_, WM_CLOSE, 0, 0); }
  void PressEnter() override { Key(VK_RETURN); }
  void PressEscape() override { Key(VK_ESCAPE); }

  // EndDialog leaves the window in place until the modal loop exits, so for the rest of a script
  // ended_ is what tells that the dialog is over.
  bool IsOpen() override { return IsWindow(window_) && !ended_; }
  bool Exists(int id) override { return Find(id) != nullptr && GetDlgItem(window_, id) != nullptr; }
  std::string Text(int id) override { return reads_.Text(id); }
  bool Checked(int id) override { return reads_.Checked(id); }
  bool Enabled(int id) override {
    HWND item = Find(id) != nullptr ? GetDlgItem(window_, id) : nullptr;
    return item != nullptr && IsWindowEnabled(item);
  }
  int Count(int id) override { return reads_.Count(id); }
  std::string ItemText(int id, int index) override { return reads_.ItemText(id, index); }
  int Selection(int id) override { return reads_.Selection(id); }
  int TopIndex(int id) override { return reads_.TopIndex(id); }
  int Focus() override { return reads_.Focus(); }

 private:
  const ControlTemplate* Find(int id) const {
    for (const ControlTemplate& control : template_.controls) {
      if (control.id == id && id != 0) return &control;
    }
    return nullptr;
  }
  HWND Usable(int id) const {
    if (ended_ || Find(id) == nullptr) return nullptr;
    HWND item = GetDlgItem(window_, id);
    return item != nullptr && IsWindowEnabled(item) ? item : nullptr;
  }
  void Notify(int id, int code) {
    // The control's handle must be in LPARAM: the dialog drops a command without one unless its id
    // is OK or Cancel.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(window_, id)));
  }
  // A key as the dialog manager gets it from the message loop.
  void Key(WPARAM key) {
    HWND focus = GetFocus();
    MSG message{focus != nullptr ? focus : window_, WM_KEYDOWN, key, 0, 0, {0, 0}};
    // The dialog manager turns Enter into the default button's command and Escape into IDCANCEL;
    // sent straight to the focused control, the key would bypass that translation.
    IsDialogMessageW(window_, &message);
  }

  HWND window_;
  const DialogTemplate& template_;
  Dialog& reads_;
  // A reference to the dialog's own flag, so an action that ends the dialog turns the script's
  // later actions on controls into no-ops.
  const bool& ended_;
};

}  // namespace

std::unique_ptr<DialogUser> MakeWin32DialogUser(void* window, const DialogTemplate& dialog,
                                                Dialog& reads, const bool& ended) {
  return std::make_unique<Win32DialogUser>(static_cast<HWND>(window), dialog, reads, ended);
}

}  // namespace platform
