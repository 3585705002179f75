// The two modal dialogs of the news plug-in, both owned by the host window. Neither writes a
// file: the host saves the values afterwards through src_save_settings.
#ifndef NEWS_NEWS_DIALOGS_H_
#define NEWS_NEWS_DIALOGS_H_

#include <cstdint>

#include "news/news_plugin.h"
#include "platform/dialogs.h"

namespace news {

// "News Settings": edits one meter's NewsSlot. 1 after "Okay", which stores the boxes into the
// slot and makes the meter due; closing the dialog otherwise ends it with kIdCancel and leaves
// the slot as it was. -1 when nothing could be shown (no display) or the id has no slot.
int32_t NewsSettingsDialog(Plugin& plugin, int32_t meter_id);
// "Roz Config Settings": switches IsDLF. 0 after "OK"; kIdCancel when closed otherwise, IsDLF
// unchanged; -1 when nothing could be shown.
int32_t DiskCacheDialog(Plugin& plugin);

// The templates and procedures the two dialogs run, for tests that show them on another backend.
// The procedure looks the meter's records up on every message; the plug-in must outlive it.
const platform::DialogTemplate& NewsSettingsDialogTemplate();
const platform::DialogTemplate& DiskCacheDialogTemplate();
platform::DialogProcedure NewsSettingsProcedure(Plugin& plugin, int32_t meter_id);
platform::DialogProcedure DiskCacheProcedure(Plugin& plugin);

}  // namespace news

#endif  // NEWS_NEWS_DIALOGS_H_
