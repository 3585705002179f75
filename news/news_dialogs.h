// The two modal dialogs of the news plug-in, both owned by the host window.
#ifndef NEWS_NEWS_DIALOGS_H_
#define NEWS_NEWS_DIALOGS_H_

#include <cstdint>

#include "news/news_plugin.h"

namespace news {

// "News Settings": edits one meter's NewsSlot. 1 after "Okay".
int32_t NewsSettingsDialog(Plugin& plugin, int32_t meter_id);
// "Roz Config Settings": switches IsDLF. 0 after "OK".
int32_t DiskCacheDialog(Plugin& plugin);

}  // namespace news

#endif  // NEWS_NEWS_DIALOGS_H_
