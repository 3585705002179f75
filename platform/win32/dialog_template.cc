#include "platform/win32/dialog_template.h"

#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

// Collects the template in 16-bit units. Alignment is judged from the word count, so it holds
// relative to the start of the vector's data.
class TemplateWriter {
 public:
  void Word(uint16_t value) { words_.push_back(value); }
  // Low half first, as a little-endian 32-bit value lies in memory: 0x00010002 is stored as
  // 0x0002, 0x0001.
  void Dword(uint32_t value) {
    Word(static_cast<uint16_t>(value & 0xffff));
    Word(static_cast<uint16_t>(value >> 16));
  }
  // Negative coordinates keep their two's complement form, so -1 is stored as 0xffff.
  void Short(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
  void Text(const std::wstring& text) {
    for (const wchar_t c : text) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // An odd count is two bytes past a 32-bit boundary: 33 words get one zero, 34 get none.
  void AlignToDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<uint16_t> words_;
};

}  // namespace

Win32ControlStyle ControlStyleOf(const ControlTemplate& control, bool first_radio) {
  Win32ControlStyle out;
  uint32_t style = WS_CHILD | WS_VISIBLE;
  if (ControlTakesFocus(control.kind)) style |= WS_TABSTOP;
  // A group runs until the next control with WS_GROUP, and automatic radio buttons clear one
  // another within it. The first radio button therefore opens a group even without kGroupStart.
  if ((control.style & kGroupStart) != 0 || first_radio) style |= WS_GROUP;
  switch (control.kind) {
    case ControlKind::kLabel:
      out.class_atom = 0x82;
      style |= (control.style & kRight) != 0 ? SS_RIGHT : SS_LEFT;
      // Without this an "&" in the label would vanish and underline the next character.
      style |= SS_NOPREFIX;
      break;
    case ControlKind::kEdit:
      out.class_atom = 0x81;
      style |= ES_AUTOHSCROLL | WS_BORDER;
      if ((control.style & kCenter) != 0) style |= ES_CENTER;
      if ((control.style & kRight) != 0) style |= ES_RIGHT;
      if ((control.style & kDigitsOnly) != 0) style |= ES_NUMBER;
      break;
    case ControlKind::kPushButton:
      out.class_atom = 0x80;
      style |= BS_PUSHBUTTON;
      break;
    case ControlKind::kRadio:
      out.class_atom = 0x80;
      style |= BS_AUTORADIOBUTTON;
      break;
    case ControlKind::kCheck:
      out.class_atom = 0x80;
      style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::kDropList:
      out.class_atom = 0x85;
      style |= CBS_DROPDOWNLIST | WS_VSCROLL;
      break;
    case ControlKind::kDropCombo:
      out.class_atom = 0x85;
      style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
      break;
    case ControlKind::kListBox:
      out.class_atom = 0x83;
      style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL;
      // Keeps the scroll bar visible but disabled while the items fit, instead of hiding it.
      if ((control.style & kVScroll) != 0) style |= LBS_DISABLENOSCROLL;
      break;
    case ControlKind::kGroupBox:
      out.class_atom = 0x80;
      style |= BS_GROUPBOX;
      break;
    case ControlKind::kEtched:
      out.class_atom = 0x82;
      style |= control.rect.h <= 2 ? SS_ETCHEDHORZ : SS_ETCHEDFRAME;
      break;
  }
  out.style = style;
  return out;
}

std::vector<uint16_t> BuildDialogTemplate(const DialogTemplate& dialog) {
  TemplateWriter out;
  // Not centred, the system places the dialog at x, y from the owner's client origin and pushes
  // it inside the work area.
  DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  if (dialog.centred) style |= DS_CENTER;
  if (dialog.close_box) style |= WS_SYSMENU;
  if (dialog.font_face.empty()) style |= DS_FIXEDSYS;  // with DS_SETFONT: DS_SHELLFONT
  out.Word(1);                                         // dlgVer
  out.Word(0xffff);                                    // signature: DLGTEMPLATEEX
  out.Dword(0);                                        // helpID
  out.Dword(0);                                        // exStyle
  out.Dword(style);
  out.Word(static_cast<uint16_t>(dialog.controls.size()));
  out.Short(dialog.x);
  out.Short(dialog.y);
  out.Short(dialog.cx);
  out.Short(dialog.cy);
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(WideFromCp1252(dialog.caption));
  out.Word(static_cast<uint16_t>(dialog.font_points));
  out.Word(FW_NORMAL);
  out.Word(static_cast<uint16_t>(DEFAULT_CHARSET << 8));  // italic 0, charset
  out.Text(dialog.font_face.empty() ? std::wstring(kDefaultDialogFont)
                                    : WideFromCp1252(dialog.font_face));
  bool radio_seen = false;
  for (const ControlTemplate& control : dialog.controls) {
    const bool first_radio = control.kind == ControlKind::kRadio && !radio_seen;
    if (control.kind == ControlKind::kRadio) radio_seen = true;
    const Win32ControlStyle control_style = ControlStyleOf(control, first_radio);
    out.AlignToDword();
    out.Dword(0);  // helpID
    out.Dword(control_style.ex_style);
    out.Dword(control_style.style);
    out.Short(control.rect.x);
    out.Short(control.rect.y);
    out.Short(control.rect.w);
    out.Short(control.rect.h);
    out.Dword(static_cast<uint32_t>(control.id));
    out.Word(0xffff);
    out.Word(control_style.class_atom);
    out.Text(WideFromCp1252(control.text));
    out.Word(0);  // no creation data
  }
  return out.Take();
}

}  // namespace platform
