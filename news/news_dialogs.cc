#include "news/news_dialogs.h"

namespace news {

// The dialogs are not built yet; both close at once without changing anything.
int32_t NewsSettingsDialog(Plugin&, int32_t) { return 0; }
int32_t DiskCacheDialog(Plugin&) { return 0; }

}  // namespace news
