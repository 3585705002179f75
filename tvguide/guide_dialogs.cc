/*
 * Each dialog function returns at once and leaves the plugin untouched.
 */
#include "tvguide/guide_dialogs.h"

namespace tvguide {

void ShowConfigurationDialog(Plugin&) {}
void ShowSendungDialog(Plugin&) {}
void ShowProgressDialog(Plugin&) {}
void ShowSearchDialog(Plugin&) {}

}  // namespace tvguide
