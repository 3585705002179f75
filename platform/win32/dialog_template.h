// In-memory dialog templates (DLGTEMPLATEEX) built from the platform-neutral dialog model.
#ifndef PLATFORM_WIN32_DIALOG_TEMPLATE_H_
#define PLATFORM_WIN32_DIALOG_TEMPLATE_H_

#include <cstdint>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

// The dialog font when the template names none: the desktop's dialog font.
inline constexpr const wchar_t* kDefaultDialogFont = L"MS Shell Dlg";

// The window style and extended style of a control, as the template carries them.
struct Win32ControlStyle {
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint16_t class_atom = 0;  // 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x85 combo box
};
Win32ControlStyle ControlStyleOf(const ControlTemplate& control, bool first_radio);

// The template as 16-bit words, DWORD-aligned from the start of the vector: the dialog's
// caption, size, font and every control with its id, kind, text and rectangle in dialog units.
std::vector<uint16_t> BuildDialogTemplate(const DialogTemplate& dialog);

}  // namespace platform

#endif  // PLATFORM_WIN32_DIALOG_TEMPLATE_H_
