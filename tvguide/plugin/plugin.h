// The plug-in-wide values of the TV guide plug-in and its meter slot table.
#ifndef TVGUIDE_PLUGIN_PLUGIN_H_
#define TVGUIDE_PLUGIN_PLUGIN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "tvguide/plugin/guide_config.h"
#include "tvguide/plugin/kept_rows.h"
#include "tvguide/plugin/meter_slot.h"

namespace tvguide {

class Plugin {
 public:
  // Library start: reads HostFolder from the registry and derives DatabasePath.
  explicit Plugin(platform::Platform& platform);
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The slot of a meter id that dllstartup handed out, or nullptr for any other id.
  MeterSlot* FindSlot(int32_t meter_id);

  platform::Platform& platform;

  intptr_t HostWindow = 0;
  int32_t MeterCount = 0;
  int32_t CurrentMeterId = 0;
  std::string HostFolder;
  std::string DatabasePath;
  int32_t LastHostAnswer = 0;
  std::vector<MeterSlot> MeterSlotTable;

  GuideConfig config;  // GuideConfig; loaded on first need
  KeptRows kept_rows;  // the template and favourite rows of the show meters' last open
  std::unordered_map<int32_t, KeptShowText> kept_show_texts;  // by meter id

  // Download state shared by every Download meter.
  bool DownloadRunning = false;
  std::optional<int64_t> grabber_pid;    // the grabber this plug-in started, until it is reaped
  std::optional<int> grabber_exit_code;  // of that grabber once reaped, until its run is finished
  std::string guide_before_run;          // guide.xml's identity when that run started
  // Checks in a row whose import found the database locked, most likely by another host's
  // import of the same guide: a few are waited out before the lock counts as a failure.
  int import_lock_waits = 0;
  // The last regular check and the time before it (days): the pause after a failed run grows
  // from the interval of the checks.
  double LastCheck = 0;
  double CheckInterval = 0;
  // A failed try that the not-imported mark could not take (a full disk): the pause after it
  // is kept here, so that this process does not try again at every check.
  int unmarked_failures = 0;
  double unmarked_next_try = 0;
  std::string unmarked_failure_text;
  // From a grabber start or an import until an import succeeds: the database may not hold the
  // guide file. Read again from the mark file beside it (and the database) at every check.
  bool GuideNotImported = false;
};

// dllstartup: the next meter id; grows the table and takes the host window.
int32_t StartMeter(Plugin& plugin, intptr_t host_window);
// pastemeter: the whole 1140-byte slot, cached times and text included.
void PasteMeter(Plugin& plugin, int32_t source_meter_id, int32_t target_meter_id);
// getinfo of an index; "" for unknown indexes.
std::string GetInfo(Plugin& plugin, int32_t index);
// Message 39999 with both parameters 0 to HostWindow; 0 without a window or host.
int32_t HostStateQuery(Plugin& plugin);

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_PLUGIN_H_
