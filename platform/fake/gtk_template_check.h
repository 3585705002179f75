// Shows a dialog with the GTK backend and compares what is on screen with its template, for the
// tests of every dialog. Needs a display (xvfb-run around the test run).
#ifndef PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_
#define PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

class GtkWindowProbe;

// One line per problem, empty when every control id maps to a widget of its kind showing its
// template caption (labels, buttons, check boxes, option buttons, frames), placed exactly at
// the converted position with a size at most 4 pixels larger (a combo box one line high).
// The procedure runs as usual (pass one that only fills lists to see the plain template); the
// check ends the dialog. The window is saved as a PNG at png_path when it is not empty.
std::vector<std::string> CheckTemplateOnScreen(const DialogTemplate& dialog,
                                               const DialogProcedure& procedure,
                                               const std::string& png_path);

// One line per problem with the tab order of a dialog on screen: from the first control, Tab
// must visit each control that takes the focus and is enabled once, in template order, and come
// back to the first. An option group with a checked button is one stop, that button (the arrow
// keys move inside it).
std::vector<std::string> CheckTabOrder(GtkWindowProbe& probe, const DialogTemplate& dialog);
// The same on a dialog shown with the GTK backend and ended by the check. Activation changes
// move the focus through the procedure, so run it on a display where no other window appears.
std::vector<std::string> CheckTabOrderOnScreen(const DialogTemplate& dialog,
                                               const DialogProcedure& procedure);

// The GTK type each kind of control becomes.
const char* GtkWidgetTypeOf(const ControlTemplate& control);

}  // namespace platform

#endif  // PLATFORM_FAKE_GTK_TEMPLATE_CHECK_H_
