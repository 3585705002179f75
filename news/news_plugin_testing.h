// Test-only access to the plug-in behind the exports.
#ifndef NEWS_NEWS_PLUGIN_TESTING_H_
#define NEWS_NEWS_PLUGIN_TESTING_H_

#include "news/news_plugin.h"
#include "platform/platform.h"

namespace news {

// Unloads the current plug-in and starts a fresh one on the given platform, as a library load
// would. The platform must outlive the plug-in (or the next reset).
Plugin& ResetPluginForTesting(platform::Platform& platform);
// The plug-in the exports use.
Plugin& PluginForTesting();

}  // namespace news

#endif  // NEWS_NEWS_PLUGIN_TESTING_H_
