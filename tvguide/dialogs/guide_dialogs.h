// The TV guide plug-in's dialogs, all with HostWindow as owner. Each is a constant template plus a
// procedure; without a display the dialog answers -1 and nothing changes.
#ifndef TVGUIDE_DIALOGS_GUIDE_DIALOGS_H_
#define TVGUIDE_DIALOGS_GUIDE_DIALOGS_H_

#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// configure: the main configuration dialog.
void ShowConfigurationDialog(Plugin& plugin);
// source_configure for "GetSendung": the show meter dialog of CurrentMeterId.
void ShowSendungDialog(Plugin& plugin);
// source_configure for "ShowInProgress": the progress meter dialog of CurrentMeterId.
void ShowProgressDialog(Plugin& plugin);
// action 5001: the programme search.
void ShowSearchDialog(Plugin& plugin);

// The result lines of a search: every programme that holds the term in one of its first 14
// columns (letters a-z compared without regard to case), in start order, one line each:
// channel name padded to 11, start as DateTimeText, " - ", title, "\r". "" when nothing matched.
std::string SearchProgrammes(Plugin& plugin, std::string_view term);

const platform::DialogTemplate& SendungDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const platform::DialogTemplate& ConfigurationDialogTemplate();
const platform::DialogTemplate& SearchDialogTemplate();

namespace dialog_internal {

// Keeps the control that had the keyboard focus while the dialog was inactive.
class FocusMemory {
 public:
  // Call with every message; restores the focus on reactivation.
  void Track(platform::Dialog& dialog, const platform::DialogMessage& message);

 private:
  int saved_ = 0;
};

// The text without its leading and trailing spaces.
std::string_view TrimSpaces(std::string_view text);

}  // namespace dialog_internal

}  // namespace tvguide

#endif  // TVGUIDE_DIALOGS_GUIDE_DIALOGS_H_
