/*
 * Shows a modal Windows message box and turns the pressed button into a MessageAnswer. Show builds
 * the style flags from the requested buttons and icon, converts both texts to UTF-16, blocks until
 * the user answers and maps the button code back. The one shared instance holds no state.
 */
#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

class Win32MessageBoxesImpl final : public MessageBoxes {
 public:
  MessageAnswer Show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageIcon icon) override {
    // Any value other than kYesNo gives a box with just an OK button.
    UINT flags = buttons == MessageButtons::kYesNo ? MB_YESNO : MB_OK;
    switch (icon) {
      case MessageIcon::kNone:
        break;
      case MessageIcon::kStop:
        flags |= MB_ICONSTOP;
        break;
      case MessageIcon::kQuestion:
        flags |= MB_ICONQUESTION;
        break;
      case MessageIcon::kExclamation:
        flags |= MB_ICONEXCLAMATION;
        break;
      case MessageIcon::kInformation:
        flags |= MB_ICONINFORMATION;
        break;
    }
    // The texts are Windows-1252 whatever the system's ANSI code page is.
    const int answer = MessageBoxW(nullptr, WideFromCp1252(text).c_str(),
                                   WideFromCp1252(caption).c_str(), flags | MB_SETFOREGROUND);
    switch (answer) {
      case IDYES:
        return MessageAnswer::kYes;
      case IDNO:
        return MessageAnswer::kNo;
      case IDCANCEL:
        return MessageAnswer::kCancel;
      // MessageBoxW returns 0 when it could not show the box. A failed yes/no question then counts
      // as No, so nothing is confirmed unseen; a failed OK box reads as kOk.
      default:
        return buttons == MessageButtons::kYesNo && answer == 0 ? MessageAnswer::kNo
                                                                : MessageAnswer::kOk;
    }
  }
};

}  // namespace

MessageBoxes& Win32MessageBoxes() {
  static Win32MessageBoxesImpl boxes;
  return boxes;
}

}  // namespace platform
