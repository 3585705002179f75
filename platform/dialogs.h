// Modal dialogs, folder and file choosers.
//
// A dialog is a constant template (caption, size and controls in dialog units) plus a procedure
// written once against the small control API `Dialog`. The backends (GTK, the scripted fake) own
// the notification rules, which are the ones the dialogs were written for:
// - SetText on an edit box sends one kEnChange, synchronously, even when the text is the same;
//   on an editable combo box it sends one kCbnEditChange;
// - Check, Select, SetTopIndex and the list calls send nothing;
// - a user's click sends kBnClicked (a disabled control takes no input);
// - a user's pick in a list or combo box sends kSelChange (only when the selection changes);
// - typing in an edit box sends kEnChange, in an editable combo box kCbnEditChange;
// - a double-click in a list box sends kSelChange, then kDblClk;
// - scrolling a list box so that another entry is the first visible one sends kListScrolled;
// - closing the window (or Escape) sends the command kIdCancel; Enter outside a push button sends
//   the command kIdOk; a dialog ends only when its procedure calls End.
// All texts are Windows-1252; backends convert at their boundary.
#ifndef PLATFORM_DIALOGS_H_
#define PLATFORM_DIALOGS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A rectangle in dialog units: x, y of the top-left corner, width, height.
struct DluRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Horizontal and vertical base units of a dialog font, in pixels.
struct BaseUnits {
  int x = 6;
  int y = 13;
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);
// The base units from the text extent of the 52 letters a-z A-Z: ((width / 26 + 1) / 2, height).
BaseUnits BaseUnitsFromExtent(int width_of_52_letters, int height);
// x = MulDiv(x, bx, 4), y = MulDiv(y, by, 8), and the same for w and h, each rounded on its own.
PixelRect ToPixels(const DluRect& rect, BaseUnits units);

enum class ControlKind {
  kLabel,  // static text
  kEdit,   // single-line text box
  kPushButton,
  kRadio,  // option button; groups start at kGroupStart (and at the first radio)
  kCheck,
  kDropList,   // drop-down list, not editable; rect.h is the dropped height
  kDropCombo,  // editable drop-down combo box; rect.h is the dropped height
  kListBox,    // single selection, reports double-clicks
  kGroupBox,   // frame with a caption, drawn around the controls that follow it
  kEtched,     // etched frame without caption; a line when at most 2 units high
};

// Style bits of ControlTemplate::style.
inline constexpr uint32_t kBold = 1;
inline constexpr uint32_t kCenter = 2;      // edit boxes
inline constexpr uint32_t kRight = 4;       // labels and edit boxes
inline constexpr uint32_t kDigitsOnly = 8;  // edit boxes: typing keeps digits only
inline constexpr uint32_t kGroupStart = 16;
inline constexpr uint32_t kVScroll = 32;     // list boxes: vertical scroll bar always shown
inline constexpr uint32_t kExtendedUi = 64;  // combo boxes: the down-arrow key opens the list

// True for the kinds that take the keyboard focus (and a place in the tab order).
bool ControlTakesFocus(ControlKind kind);

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::kLabel;
  std::string_view text = {};  // caption or initial text, Windows-1252, shown as written ("&" too)
  DluRect rect = {};
  uint32_t style = 0;
};

struct DialogTemplate {
  std::string_view caption = {};
  int cx = 0;  // client size in dialog units
  int cy = 0;
  std::string_view font_face = {};  // empty: the desktop's dialog font
  int font_points = 8;
  bool close_box = false;  // caption bar with a close box
  int x = 0;               // dialog units from the owner's client origin, when not centred
  int y = 0;
  std::span<const ControlTemplate> controls = {};
  bool centred = true;  // on the work area; otherwise at x, y
};

// Notification codes of DialogMessage::code for kCommand.
inline constexpr int kBnClicked = 0;
inline constexpr int kSelChange = 1;  // list box and combo boxes
inline constexpr int kDblClk = 2;     // list box
inline constexpr int kCbnEditChange = 5;
inline constexpr int kEnChange = 0x300;
inline constexpr int kListScrolled = 0x7f01;  // ours: a list's first visible entry changed

// Results and command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class DialogMessageType { kInit, kCommand, kActivate, kDeactivate };

struct DialogMessage {
  DialogMessageType type = DialogMessageType::kInit;
  int id = 0;    // kCommand: the control id
  int code = 0;  // kCommand: the notification code
  bool operator==(const DialogMessage&) const = default;
};

// What a procedure may do with its dialog. Unknown ids answer "" / -1 / false and change nothing.
class Dialog {
 public:
  virtual ~Dialog() = default;
  // Edit: its text; editable combo: the edit part; drop-down list: the selected entry's text;
  // others: the caption; list box: "".
  virtual std::string Text(int id) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual bool Checked(int id) = 0;
  // On an option button, checking it unchecks the others of its group.
  virtual void Check(int id, bool checked) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  // List box or combo box entries. Add returns the new entry's index, or -1.
  virtual int Add(int id, std::string_view text) = 0;
  virtual void Insert(int id, int index, std::string_view text) = 0;  // -1 appends
  virtual void Delete(int id, int index) = 0;
  virtual void Clear(int id) = 0;
  virtual int Count(int id) = 0;
  virtual std::string ItemText(int id, int index) = 0;
  virtual int Selection(int id) = 0;  // -1: none
  // -1 or out of range clears; on an editable combo the edit part shows the entry (or "").
  virtual void Select(int id, int index) = 0;
  virtual int TopIndex(int id) = 0;
  virtual void SetTopIndex(int id, int index) = 0;  // clamped as the list allows
  virtual int Focus() = 0;                          // the focused control's id, 0 for none
  virtual void SetFocus(int id) = 0;
  // Takes effect when the current message returns; later messages are not delivered.
  virtual void End(int result) = 0;
};

using DialogProcedure = std::function<void(Dialog&, const DialogMessage&)>;

struct FileFilter {
  std::string_view name;     // "Programme (*.exe)"
  std::string_view pattern;  // "*.exe"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog modally and returns the value the procedure passed to End; -1 when nothing
  // could be shown (no display), in which case the procedure is not run.
  virtual int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure,
                        intptr_t owner) = 0;
  // A folder, without a trailing separator; nullopt when cancelled or not representable.
  virtual std::optional<std::string> ChooseFolder() = 0;
  // An existing file; a path longer than max_chars counts as nothing chosen.
  virtual std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) = 0;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_H_
