// Tests of the Windows dialogs: a script that plays the user against the next dialog shown.
#ifndef PLATFORM_WIN32_DIALOG_SCRIPT_H_
#define PLATFORM_WIN32_DIALOG_SCRIPT_H_

#include <memory>

#include "platform/dialog_user.h"
#include "platform/dialogs.h"

namespace platform {

// The next dialog RunDialog shows runs this script on the dialog's thread once it is on screen.
// A dialog still open when the script returns is ended: it then answers -1.
void SetNextWin32DialogScript(DialogScript script);

// The user's side of a dialog on screen (window: its HWND): actions sent as the system sends a
// user's input, state read through the procedure's Dialog.
std::unique_ptr<DialogUser> MakeWin32DialogUser(void* window, const DialogTemplate& dialog,
                                                Dialog& reads, const bool& ended);

}  // namespace platform

#endif  // PLATFORM_WIN32_DIALOG_SCRIPT_H_
