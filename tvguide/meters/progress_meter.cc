#include "tvguide/meters/progress_meter.h"

#include <cmath>
#include <string>

#include "tvguide/database/guide_database.h"
#include "tvguide/meters/repeated_hour.h"
#include "tvguide/meters/show_meter.h"
#include "tvguide/meters/show_template.h"

namespace tvguide {
namespace {

// Clock readings and stored times are whole seconds, so differences are taken to the second:
// the rounding noise of day counts must not move a figure across a whole minute or percent.
double Seconds(double days) { return std::nearbyint(days * 86400); }

// Cut towards zero into 16 bits; out-of-range figures stay at the ends.
int16_t CutPercent(double percent) {
  if (std::isnan(percent)) return 0;
  if (percent >= INT16_MAX) return INT16_MAX;
  if (percent <= INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(std::trunc(percent));
}

common::OleDate Now(Plugin& plugin) {
  return common::ParseDateTime(common::NowText(plugin.platform.clock), plugin.platform.clock);
}

}  // namespace

std::optional<double> ProgressFigure(int32_t display_kind, common::OleDate show_start,
                                     common::OleDate show_end, common::OleDate now) {
  const double length = Seconds(show_end - show_start);
  const double elapsed = Seconds(now - show_start);
  switch (display_kind) {
    case 1014:
      return std::floor(elapsed / 60);
    case 1015:
      return Seconds(show_end - now) / 60;
    case 1016:
      if (length <= 0) return 0;
      return CutPercent(elapsed * 100 / length);  // exact where the share is a whole percent
    case 1017:
      if (length <= 0) return 0;
      return CutPercent(100.0 - CutPercent(elapsed * 100 / length));
    default:
      return std::nullopt;
  }
}

const char* ShowInProgress(Plugin& plugin, int32_t meter_id) {
  plugin.CurrentMeterId = meter_id;
  MeterSlot& slot = *plugin.FindSlot(meter_id);
  if (!(Now(plugin) < slot.ShowEnd) || plugin.LastHostAnswer != 1) {
    GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
    const common::OleDate now = Now(plugin);
    Recordset show = OpenShowQuery(database, slot.Sender, now);
    const std::optional<PresentClock> present =
        PresentClockFor(plugin.platform.clock, database, slot.Sender, now);
    SkipShowsEndedBeforeTheChange(show, present, now);
    const ShowSpan span = OnPresentClock(
        {FieldNumber(show, 2) + FieldNumber(show, 1), FieldNumber(show, 4) + FieldNumber(show, 3)},
        present);
    slot.ShowEnd = span.end;
    slot.ShowStart = span.start;
    show.Close();
    database.Close();
  }
  const std::optional<double> figure =
      ProgressFigure(slot.LZRZ, slot.ShowStart, slot.ShowEnd, Now(plugin));
  if (figure) CopyToField(slot.OutputText, WholeNumberText(*figure));
  return slot.OutputText;
}

}  // namespace tvguide
