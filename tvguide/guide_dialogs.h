// The TV guide plug-in's dialogs, all with HostWindow as owner.
#ifndef TVGUIDE_GUIDE_DIALOGS_H_
#define TVGUIDE_GUIDE_DIALOGS_H_

#include "tvguide/plugin.h"

namespace tvguide {

// configure: the main configuration dialog.
void ShowConfigurationDialog(Plugin& plugin);
// source_configure for "GetSendung": the show meter dialog of CurrentMeterId.
void ShowSendungDialog(Plugin& plugin);
// source_configure for "ShowInProgress": the progress meter dialog of CurrentMeterId.
void ShowProgressDialog(Plugin& plugin);
// action 5001: the programme search.
void ShowSearchDialog(Plugin& plugin);

}  // namespace tvguide

#endif  // TVGUIDE_GUIDE_DIALOGS_H_
