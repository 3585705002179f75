// Shows a dialog with the GTK backend and compares what is on screen with its template, for the
// tests of every dialog. Needs a display (xvfb-run around the test run).
#ifndef PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_
#define PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

// One line per problem, empty when every control id maps to a widget of its kind showing its
// template caption (labels, buttons, check boxes, option buttons, frames), placed exactly at
// the converted position with a size at most 4 pixels larger (a combo box one line high).
// The procedure runs as usual (pass one that only fills lists to see the plain template); the
// check ends the dialog. The window is saved as a PNG at png_path when it is not empty.
std::vector<std::string> CheckTemplateOnScreen(const DialogTemplate& dialog,
                                               const DialogProcedure& procedure,
                                               const std::string& png_path);

// The GTK type each kind of control becomes.
const char* GtkWidgetTypeOf(const ControlTemplate& control);

}  // namespace platform

#endif  // PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_
