#include "tvguide/meters/download_meter.h"

#include "common/date_time.h"
#include "tvguide/update/guide_update.h"

namespace tvguide {

const char* Download(Plugin& plugin, int32_t meter_id) {
  plugin.CurrentMeterId = meter_id;
  MeterSlot& slot = *plugin.FindSlot(meter_id);
  common::Clock& clock = plugin.platform.clock;
  const common::OleDate now = common::ParseDateTime(common::NowText(clock), clock);
  // The answer is not kept in LastHostAnswer: only the show meters cache it.
  // After a failed import every call checks again, so the failure is not repeated as current.
  if (now < slot.ShowEnd && HostStateQuery(plugin) == 1 && !plugin.DownloadRunning &&
      !plugin.GuideNotImported) {
    return slot.OutputText;
  }
  CopyToField(slot.OutputText, RunGuideUpdate(plugin, 0));
  return slot.OutputText;
}

}  // namespace tvguide
