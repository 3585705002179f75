// Layout checks over a dialog template, run by the tests of every dialog.
#ifndef PLATFORM_FAKE_DIALOG_TEMPLATE_CHECK_H_
#define PLATFORM_FAKE_DIALOG_TEMPLATE_CHECK_H_

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

// One line per problem, empty when the template is sound:
// - ids are unique (ids 0 and -1 are free);
// - every control lies inside the dialog (a combo box with its closed height);
// - every run of option buttons starts with kGroupStart;
// - no two controls overlap, except a frame around the controls inside it; frames are nested
//   or apart;
// - a combo box is at least one line (10 units) high;
// - mapped to pixels at the base units of the usual fonts and resolutions, no control covers a
//   line a frame draws.
std::vector<std::string> CheckDialogTemplate(const DialogTemplate& dialog);

}  // namespace platform

#endif  // PLATFORM_FAKE_DIALOG_TEMPLATE_CHECK_H_
