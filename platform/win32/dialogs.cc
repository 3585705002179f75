// Modal dialogs from in-memory templates, run by the system's dialog manager. The procedure
// sees the notifications of the dialog model: the system's own for the user's actions (their
// codes are the model's), and for programmatic calls exactly the ones the model promises, the
// system's being held back while such a call runs.
#include <windows.h>
// After windows.h:
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "platform/win32/dialog_script.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/this_module.h"
#include "platform/win32/win32_services.h"

namespace platform {
namespace {

std::wstring WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return L"";
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  // The reported length can be larger than the real one, so the text is cut to what was copied;
  // this also drops the terminator's slot.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

class Win32Dialog;
// Posted at the end of WM_INITDIALOG when a test's script waits: the dialog is on screen then.
constexpr UINT kRunScriptMessage = WM_APP + 1;

// Holds at most one waiting script. Init of the next dialog takes it out, so it runs in that
// dialog alone.
DialogScript& NextScript() {
  static DialogScript script;
  return script;
}

// The dialogs on screen, innermost last: a chooser is owned by the innermost one of its thread,
// which the system disables while the chooser is open.
// A dialog may run on any thread that calls an export.
std::mutex& RunningMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<HWND>& RunningDialogs() {
  static std::vector<HWND> running;
  return running;
}

void AddRunningDialog(HWND window) {
  std::lock_guard lock(RunningMutex());
  RunningDialogs().push_back(window);
}

HWND RunningDialog() {
  std::lock_guard lock(RunningMutex());
  const std::vector<HWND>& running = RunningDialogs();
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    if (IsWindow(*it) && GetWindowThreadProcessId(*it, nullptr) == GetCurrentThreadId()) {
      return *it;
    }
  }
  return nullptr;
}

void ForgetRunningDialog(HWND window) {
  std::lock_guard lock(RunningMutex());
  std::erase(RunningDialogs(), window);
}

constexpr const wchar_t* kDialogProperty = L"meters.dialog";
constexpr const wchar_t* kListProcProperty = L"meters.listproc";

class Win32Dialog final : public Dialog {
 public:
  Win32Dialog(const DialogTemplate& dialog, const DialogProcedure& procedure)
      : template_(dialog), procedure_(procedure) {}
  ~Win32Dialog() override {
    if (bold_font_ != nullptr) DeleteObject(bold_font_);
  }

  // Dialog
  std::string Text(int id) override {
    const ControlTemplate* control = Find(id);
    HWND item = Item(id);
    if (control == nullptr || item == nullptr || control->kind == ControlKind::kListBox) {
      return "";
    }
    return Cp1252FromWide(WindowTextOf(item));
  }
  void SetText(int id, std::string_view text) override {
    const ControlTemplate* control = Find(id);
    HWND item = Item(id);
    if (control == nullptr || item == nullptr) return;
    // An edit control reports a set text by itself and a combo box doesn't. Silencing both and
    // delivering by hand gives one change for either. The delivery runs before SetText returns, so
    // a procedure that sets the same control in answer re-enters itself.
    Quietly([&] { SetWindowTextW(item, WideFromCp1252(text).c_str()); });
    if (control->kind == ControlKind::kEdit) Deliver({DialogMessageType::kCommand, id, kEnChange});
    if (control->kind == ControlKind::kDropCombo) {
      Deliver({DialogMessageType::kCommand, id, kCbnEditChange});
    }
  }
  bool Checked(int id) override {
    HWND item = Item(id);
    return item != nullptr && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void Check(int id, bool checked) override {
    const ControlTemplate* control = Find(id);
    HWND item = Item(id);
    if (control == nullptr || item == nullptr) return;
    if (control->kind != ControlKind::kRadio && control->kind != ControlKind::kCheck) return;
    Quietly([&] {
      // BM_SETCHECK doesn't touch the other buttons of a group, so they are cleared first;
      // otherwise two could stay checked.
      if (checked && control->kind == ControlKind::kRadio) UncheckGroupOf(id);
      SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    });
  }
  void Enable(int id, bool enabled) override {
    if (HWND item = Item(id)) EnableWindow(item, enabled);
  }
  int Add(int id, std::string_view text) override { return ListCall(id, kAdd, -1, text); }
  void Insert(int id, int index, std::string_view text) override {
    ListCall(id, kInsert, index, text);
  }
  void Delete(int id, int index) override { ListCall(id, kDelete, index, {}); }
  void Clear(int id) override { ListCall(id, kClear, -1, {}); }
  int Count(int id) override { return ListCall(id, kCount, -1, {}); }
  std::string ItemText(int id, int index) override {
    HWND item = Item(id);
    const bool list = IsList(id);
    if (item == nullptr || !IsListOrCombo(id) || index < 0) return "";
    const LRESULT length =
        SendMessageW(item, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index past the last entry gives LB_ERR or CB_ERR, both negative, so no separate range
    // check is needed above.
    if (length < 0) return "";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(item, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return Cp1252FromWide(text);
  }
  int Selection(int id) override {
    HWND item = Item(id);
    if (item == nullptr || !IsListOrCombo(id)) return -1;
    const LRESULT selection = SendMessageW(item, IsList(id) ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    return selection < 0 ? -1 : static_cast<int>(selection);
  }
  void Select(int id, int index) override {
    HWND item = Item(id);
    if (item == nullptr || !IsListOrCombo(id)) return;
    // -1 removes the selection, so an index out of range deselects instead of leaving the old
    // entry selected.
    if (index < 0 || index >= Count(id)) index = -1;
    Quietly([&] {
      SendMessageW(item, IsList(id) ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    });
  }
  int TopIndex(int id) override {
    HWND item = Item(id);
    if (item == nullptr || !IsList(id)) return -1;
    return static_cast<int>(SendMessageW(item, LB_GETTOPINDEX, 0, 0));
  }
  void SetTopIndex(int id, int index) override {
    HWND item = Item(id);
    if (item == nullptr || !IsList(id)) return;
    if (index < 0) index = 0;
    const int count = Count(id);
    // With 5 entries, index 9 becomes 4. In an empty list there is no last entry to clamp to.
    if (count > 0 && index >= count) index = count - 1;
    Quietly([&] { SendMessageW(item, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0); });
    // The list may stop short of the request: with 10 entries and room for 4, asking for 9 leaves
    // 6 on top. The real position is read back so that the hook doesn't later report this call as
    // a user's scroll.
    RememberTop(id);
  }
  int Focus() override {
    // The focus can sit deeper than the control, as in the edit field inside a combo box, so the
    // climb goes up to the dialog's direct child. It ends at null when the focus is outside this
    // dialog.
    HWND focus = GetFocus();
    while (focus != nullptr && GetParent(focus) != window_) focus = GetParent(focus);
    if (focus == nullptr) return 0;
    const int id = GetDlgCtrlID(focus);
    return Find(id) != nullptr ? id : 0;
  }
  void SetFocus(int id) override {
    HWND item = Item(id);
    if (item == nullptr) return;
    // Read by Init: without it the dialog manager would move the focus to its own default control
    // after the kInit delivery.
    focus_set_ = true;
    Quietly([&] { SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE); });
  }
  void End(int result) override {
    if (ended_) return;
    // Set before EndDialog so that messages caused by the closing are no longer delivered. A
    // second End is ignored, so the first result stands.
    ended_ = true;
    EndDialog(window_, result);
  }

  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      auto* self = reinterpret_cast<Win32Dialog*>(lparam);
      SetPropW(window, kDialogProperty, self);
      return self->Init(window);
    }
    auto* self = static_cast<Win32Dialog*>(GetPropW(window, kDialogProperty));
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND:
        self->Command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
        return TRUE;
      case WM_ACTIVATE:
        self->Deliver({LOWORD(wparam) == WA_INACTIVE ? DialogMessageType::kDeactivate
                                                     : DialogMessageType::kActivate});
        return FALSE;
      case WM_CLOSE:
        self->Deliver({DialogMessageType::kCommand, kIdCancel, kBnClicked});
        return TRUE;
      case kRunScriptMessage:
        self->RunScript();
        return TRUE;
      case WM_DESTROY:
        ForgetRunningDialog(window);
        self->Unhook();
        RemovePropW(window, kDialogProperty);
        return FALSE;
      default:
        return FALSE;
    }
  }

  // Called by a list box's hook after a message that may have scrolled it.
  void ListMayHaveScrolled(int id) {
    // During a programmatic call the list may scroll too; that isn't the user's doing, and the
    // caller records the new position itself.
    if (quiet_ > 0) return;
    for (auto& [list_id, top] : tops_) {
      if (list_id != id) continue;
      const int now = TopIndex(id);
      if (now != top) {
        // Stored before delivering: the procedure may cause further messages to the list, and the
        // same scroll would otherwise be reported again.
        top = now;
        Deliver({DialogMessageType::kCommand, id, kListScrolled});
      }
    }
  }

 private:
  enum ListOp { kAdd, kInsert, kDelete, kClear, kCount };

  const ControlTemplate* Find(int id) const {
    for (const ControlTemplate& control : template_.controls) {
      if (control.id == id && id != 0) return &control;
    }
    return nullptr;
  }
  HWND Item(int id) const { return Find(id) != nullptr ? GetDlgItem(window_, id) : nullptr; }
  bool IsList(int id) const {
    const ControlTemplate* control = Find(id);
    return control != nullptr && control->kind == ControlKind::kListBox;
  }
  bool IsListOrCombo(int id) const {
    const ControlTemplate* control = Find(id);
    return control != nullptr &&
           (control->kind == ControlKind::kListBox || control->kind == ControlKind::kDropList ||
            control->kind == ControlKind::kDropCombo);
  }

  // Shared path of the list and combo calls: picks the LB_ or CB_ message by the control's kind
  // and turns a refusal or an error into -1. Add returns the index where the entry landed. Insert
  // with index -1 appends.
  int ListCall(int id, ListOp op, int index, std::string_view text) {
    HWND item = Item(id);
    if (item == nullptr || !IsListOrCombo(id)) return -1;
    const bool list = IsList(id);
    const std::wstring wide = WideFromCp1252(text);
    const LPARAM text_arg = reinterpret_cast<LPARAM>(wide.c_str());
    LRESULT result = -1;
    Quietly([&] {
      switch (op) {
        case kAdd:
          result = SendMessageW(item, list ? LB_ADDSTRING : CB_ADDSTRING, 0, text_arg);
          break;
        case kInsert:
          result = SendMessageW(item, list ? LB_INSERTSTRING : CB_INSERTSTRING,
                                static_cast<WPARAM>(index), text_arg);
          break;
        case kDelete:
          if (index >= 0) {
            result = SendMessageW(item, list ? LB_DELETESTRING : CB_DELETESTRING,
                                  static_cast<WPARAM>(index), 0);
          }
          break;
        case kClear:
          result = SendMessageW(item, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
          break;
        case kCount:
          result = SendMessageW(item, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
          break;
      }
    });
    // Changing the entries can move the top one, so it is recorded anew. Counting changes nothing
    // and is left out, or it could swallow a scroll not yet reported.
    if (list && op != kCount) RememberTop(id);
    return result < 0 ? -1 : static_cast<int>(result);
  }

  // For radios 10 (group start), 11, 12 and 13 (group start), id 12 walks back to 10; the loop
  // then clears 10, 11 and 12 and stops at 13. A control of another kind also bounds the group.
  void UncheckGroupOf(int id) {
    // The option buttons of one group: from the group's start to the next start.
    const auto& controls = template_.controls;
    size_t at = 0;
    while (at < controls.size() && controls[at].id != id) ++at;
    if (at == controls.size()) return;
    size_t first = at;
    while (first > 0 && (controls[first].style & kGroupStart) == 0 &&
           controls[first - 1].kind == ControlKind::kRadio) {
      --first;
    }
    for (size_t i = first; i < controls.size(); ++i) {
      // The test i > first lets the group's own first button through, whose start flag would
      // otherwise end the loop at once.
      if (i > first &&
          ((controls[i].style & kGroupStart) != 0 || controls[i].kind != ControlKind::kRadio)) {
        break;
      }
      if (HWND other = GetDlgItem(window_, controls[i].id)) {
        SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }

  // Works because SendMessageW to a window of the same thread returns after its notifications have
  // been handled, so they arrive while quiet_ is raised. A counter instead of a flag keeps nested
  // calls silent until the outermost returns. Deliver ignores quiet_, so promised notifications
  // still go out.
  template <typename F>
  void Quietly(F&& call) {
    ++quiet_;
    call();
    --quiet_;
  }

  void Deliver(const DialogMessage& message) {
    if (ended_) return;
    procedure_(*this, message);
  }

  BOOL Init(HWND window) {
    window_ = window;
    AddRunningDialog(window);
    for (const ControlTemplate& control : template_.controls) {
      HWND item = GetDlgItem(window, control.id);
      if (item == nullptr) continue;
      if ((control.style & kBold) != 0)
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), FALSE);
      if ((control.style & kExtendedUi) != 0) SendMessageW(item, CB_SETEXTENDEDUI, TRUE, 0);
      if (control.kind == ControlKind::kListBox) Hook(item, control.id);
    }
    script_ = std::move(NextScript());
    NextScript() = nullptr;
    Deliver({DialogMessageType::kInit});
    if (script_) PostMessageW(window, kRunScriptMessage, 0, 0);
    // FALSE keeps the focus where the procedure put it.
    return focus_set_ ? FALSE : TRUE;
  }

  // Copies the dialog's own font with a bold weight, once for all bold controls. The font stays
  // owned by this object because WM_SETFONT doesn't pass ownership; it is deleted in the
  // destructor, after the window is gone.
  HFONT BoldFont() {
    if (bold_font_ == nullptr) {
      LOGFONTW font{};
      HFONT dialog_font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
      if (dialog_font != nullptr && GetObjectW(dialog_font, sizeof font, &font) != 0) {
        font.lfWeight = FW_BOLD;
        bold_font_ = CreateFontIndirectW(&font);
      }
    }
    return bold_font_;
  }

  void Command(int id, int code, HWND from) {
    // These are echoes of the procedure's own calls; passing them on would make it answer itself.
    if (quiet_ > 0) return;
    const ControlTemplate* control = Find(id);
    if (control == nullptr || from == nullptr) {
      // Enter, Escape and the close box arrive as commands of no control.
      if (from == nullptr && (id == kIdOk || id == kIdCancel)) {
        Deliver({DialogMessageType::kCommand, id, kBnClicked});
      }
      return;
    }
    bool wanted = false;
    // Codes overlap between kinds: 1 is LBN_SELCHANGE from a list box but BN_PAINT from a button.
    // So each kind names the codes it lets through, and focus changes and the like are dropped.
    switch (control->kind) {
      case ControlKind::kEdit:
        wanted = code == EN_CHANGE;
        break;
      case ControlKind::kPushButton:
      case ControlKind::kRadio:
      case ControlKind::kCheck:
        wanted = code == BN_CLICKED;
        break;
      case ControlKind::kDropList:
        wanted = code == CBN_SELCHANGE;
        break;
      case ControlKind::kDropCombo:
        wanted = code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
        break;
      case ControlKind::kListBox:
        wanted = code == LBN_SELCHANGE || code == LBN_DBLCLK;
        break;
      default:
        break;
    }
    if (wanted) Deliver({DialogMessageType::kCommand, id, code});
  }

  void RememberTop(int id) {
    for (auto& [list_id, top] : tops_) {
      if (list_id == id) top = TopIndex(id);
    }
  }

  static LRESULT CALLBACK ListHook(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
    auto original = reinterpret_cast<WNDPROC>(GetPropW(list, kListProcProperty));
    // The list handles the message first, so that the top entry read below is the one after the
    // scroll.
    const LRESULT result = CallWindowProcW(original, list, message, wparam, lparam);
    // The list's own messages are the procedure's calls; anything else may be the user's scroll.
    const bool own = message >= LB_ADDSTRING && message <= LB_MSGMAX;
    // The range check also prevents endless recursion: TopIndex sends LB_GETTOPINDEX, which comes
    // back through this hook. At WM_NCDESTROY the list is going away and has no position to ask
    // for.
    if (!own && message != WM_NCDESTROY) {
      HWND dialog = GetParent(list);
      if (auto* self = static_cast<Win32Dialog*>(GetPropW(dialog, kDialogProperty))) {
        self->ListMayHaveScrolled(GetDlgCtrlID(list));
      }
    }
    return result;
  }

  void Hook(HWND list, int id) {
    const LONG_PTR original =
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListHook));
    SetPropW(list, kListProcProperty, reinterpret_cast<HANDLE>(original));
    hooked_.push_back(list);
    // A new list box is empty, so its top index starts at 0.
    tops_.push_back({id, 0});
  }

  void Unhook() {
    for (HWND list : hooked_) {
      if (HANDLE original = GetPropW(list, kListProcProperty)) {
        // The original procedure is put back before its property goes, since ListHook can't pass a
        // message on without it.
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(list, kListProcProperty);
      }
    }
    hooked_.clear();
  }

  void RunScript() {
    if (!script_) return;
    // Moved to a local, so a second message finds script_ empty and the script runs once.
    const DialogScript script = std::move(script_);
    std::unique_ptr<DialogUser> user = MakeWin32DialogUser(window_, template_, *this, ended_);
    script(*user);
    // Closes a dialog the script left open, so a test can't hang in the modal loop; after an
    // earlier End it has no effect.
    End(-1);
  }

  const DialogTemplate& template_;
  const DialogProcedure& procedure_;
  DialogScript script_;
  HWND window_ = nullptr;
  HFONT bold_font_ = nullptr;
  bool ended_ = false;
  bool focus_set_ = false;
  // Depth of nested Quietly calls; above 0, control notifications are held back.
  int quiet_ = 0;
  std::vector<HWND> hooked_;
  std::vector<std::pair<int, int>> tops_;  // list id, last first visible entry
};

// A function of a system library the choosers need, loaded on their first use and kept loaded:
// a plug-in that never opens a chooser does not load them, and their unload would leave the
// system's objects behind at every reload of the plug-in.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The folder chooser's COM needs; undone only when this call did it.
class ComScope {
 public:
  ComScope() {
    using Init = HRESULT(WINAPI*)(void*, DWORD);
    if (auto init = SystemFunction<Init>(L"ole32.dll", "CoInitializeEx")) {
      result_ = init(nullptr, COINIT_APARTMENTTHREADED);
    }
  }
  ~ComScope() {
    using Uninit = void(WINAPI*)();
    if (SUCCEEDED(result_)) {
      if (auto uninit = SystemFunction<Uninit>(L"ole32.dll", "CoUninitialize")) uninit();
    }
  }

 private:
  HRESULT result_ = E_FAIL;
};

class Win32DialogsImpl final : public Dialogs {
 public:
  int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure,
                intptr_t owner) override {
    const std::vector<uint16_t> words = BuildDialogTemplate(dialog);
    Win32Dialog running(dialog, procedure);
    // Modal: returns after the window is destroyed, so words, running and the caller's references
    // outlive their use. A stale owner is replaced by none, because an invalid one would make the
    // call fail. -1 means failure, or a script that ended the dialog.
    const INT_PTR result = DialogBoxIndirectParamW(
        ThisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
        IsWindow(reinterpret_cast<HWND>(owner)) ? reinterpret_cast<HWND>(owner) : nullptr,
        &Win32Dialog::Procedure, reinterpret_cast<LPARAM>(&running));
    return static_cast<int>(result);
  }

  std::optional<std::string> ChooseFolder() override {
    using Browse = LPITEMIDLIST(WINAPI*)(BROWSEINFOA*);
    using PathOf = BOOL(WINAPI*)(LPCITEMIDLIST, char*);
    using Free = void(WINAPI*)(void*);
    const auto browse_for_folder = SystemFunction<Browse>(L"shell32.dll", "SHBrowseForFolderA");
    const auto path_of = SystemFunction<PathOf>(L"shell32.dll", "SHGetPathFromIDListA");
    const auto free_list = SystemFunction<Free>(L"ole32.dll", "CoTaskMemFree");
    if (browse_for_folder == nullptr || path_of == nullptr || free_list == nullptr) {
      return std::nullopt;
    }
    ComScope com;
    char path[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = RunningDialog();
    browse.pszDisplayName = path;
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = browse_for_folder(&browse);
    if (chosen == nullptr) return std::nullopt;
    const bool ok = path_of(chosen, path) != FALSE;
    free_list(chosen);
    if (!ok || path[0] == '\0') return std::nullopt;
    std::string folder = path;
    // A drive's root comes back as "C:\"; the model's folders have no trailing separator.
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return folder;
  }

  std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) override {
    std::string filters;
    filters.append(filter.name).push_back('\0');
    filters.append(filter.pattern).push_back('\0');
    filters.push_back('\0');
    std::vector<char> path(32768, '\0');
    OPENFILENAMEA open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = RunningDialog();
    open.lpstrFilter = filters.c_str();
    open.nFilterIndex = 1;
    open.lpstrFile = path.data();
    open.nMaxFile = static_cast<DWORD>(path.size());
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    using Open = BOOL(WINAPI*)(OPENFILENAMEA*);
    const auto open_file = SystemFunction<Open>(L"comdlg32.dll", "GetOpenFileNameA");
    if (open_file == nullptr || !open_file(&open)) return std::nullopt;
    std::string chosen = path.data();
    if (chosen.empty() || chosen.size() > max_chars) return std::nullopt;
    return chosen;
  }
};

}  // namespace

// Call before RunDialog; a script still waiting is replaced.
void SetNextWin32DialogScript(DialogScript script) { NextScript() = std::move(script); }

Dialogs& Win32Dialogs() {
  static Win32DialogsImpl dialogs;
  return dialogs;
}

}  // namespace platform
