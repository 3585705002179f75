// The meter function GetNews.
#ifndef NEWS_NEWS_METER_H_
#define NEWS_NEWS_METER_H_

#include <cstdint>

#include "news/news_plugin.h"

namespace news {

// The meter's output text, recomputed when its due time has passed: the site is brought up to
// date (fetched, or in disk-cache mode fetched at most every five minutes and otherwise reloaded
// from disk), its items formatted, the host told with message 40052. The address stays valid
// until the next call for the meter. The meter id must be one dllstartup handed out.
const char* GetNews(Plugin& plugin, int32_t meter_id);

}  // namespace news

#endif  // NEWS_NEWS_METER_H_
