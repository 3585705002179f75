// Checks before a command touches the meters, so that a missing or damaged host folder, guide
// database or display is one clear message instead of meters that show nothing.
#ifndef HOST_SETUP_PREFLIGHT_H_
#define HOST_SETUP_PREFLIGHT_H_

#include <string>
#include <vector>

#include "host/setup/host_settings.h"

namespace host {

// The host folder exists and is a folder.
bool CheckHostFolder(const std::string& folder, std::string* problem);

// The guide database of the host folder exists and is an SQLite database (a 0-byte file is a new
// one: the plug-in lays out its tables on the first open).
bool CheckGuideDatabase(const std::string& folder, std::string* problem);

// Whether a meter of the list runs on the TV guide plug-in.
bool UsesGuide(const std::vector<MeterDefinition>& meters);
bool IsGuidePlugin(const std::string& plugin);

// The dialog module of the plug-in folder loads and can open the display.
bool CheckDisplay(const std::string& plugin_folder, std::string* problem);

}  // namespace host

#endif  // HOST_SETUP_PREFLIGHT_H_
