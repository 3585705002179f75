// The user's side of a running dialog, for tests: actions that send what the platform sends, and
// reads of every control's state. The scripted fake and the GTK backend both implement it, so one
// script runs against either.
#ifndef PLATFORM_DIALOG_USER_H_
#define PLATFORM_DIALOG_USER_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class DialogUser {
 public:
  virtual ~DialogUser() = default;

  // Actions. Each focuses its control first (Scroll excepted). A disabled control, an unknown id
  // or an out-of-range entry takes no input and sends nothing.
  // Replaces an edit box's (or an editable combo's) text as typed; a digits-only box keeps only
  // the digits. kEnChange (kCbnEditChange) when the text changed.
  virtual void Type(int id, std::string_view text) = 0;
  // Push button, check box (toggles) or option button (checks itself, unchecks its group).
  virtual void Click(int id) = 0;
  // Picks an entry of a list or combo box; kSelChange when the selection changed.
  virtual void Choose(int id, int index) = 0;
  virtual void DoubleClick(int id, int index) = 0;  // list box: kSelChange, then kDblClk
  virtual void Scroll(int id, int top_index) = 0;   // kListScrolled when the first entry changed
  virtual void FocusOn(int id) = 0;                 // tab or click into a control; sends nothing
  virtual void Deactivate() = 0;                    // another window becomes active
  virtual void Activate() = 0;
  virtual void Close() = 0;        // the close box: the command kIdCancel
  virtual void PressEnter() = 0;   // outside a push button: the command kIdOk
  virtual void PressEscape() = 0;  // the command kIdCancel

  // State.
  virtual bool IsOpen() = 0;
  virtual bool Exists(int id) = 0;
  virtual std::string Text(int id) = 0;
  virtual bool Checked(int id) = 0;
  virtual bool Enabled(int id) = 0;
  virtual int Count(int id) = 0;
  virtual std::string ItemText(int id, int index) = 0;
  virtual int Selection(int id) = 0;
  virtual int TopIndex(int id) = 0;
  virtual int Focus() = 0;
};

using DialogScript = std::function<void(DialogUser&)>;

}  // namespace platform

#endif  // PLATFORM_DIALOG_USER_H_
