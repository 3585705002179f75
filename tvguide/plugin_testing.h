// Test-only access to the plug-in behind the exports.
#ifndef TVGUIDE_PLUGIN_TESTING_H_
#define TVGUIDE_PLUGIN_TESTING_H_

#include "platform/platform.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// Unloads the current plug-in and starts a fresh one on the given platform, as a library load
// would. The platform must outlive the plug-in (or the next reset).
Plugin& ResetPluginForTesting(platform::Platform& platform);
// The plug-in the exports use.
Plugin& PluginForTesting();

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_TESTING_H_
