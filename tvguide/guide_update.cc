#include "tvguide/guide_update.h"

#include "common/date_time.h"
#include "tvguide/grabber.h"
#include "tvguide/guide_import.h"
#include "tvguide/process_watch.h"

namespace tvguide {
namespace {

constexpr char kGrabberProcessName[] = "xmltv.exe";

// Grabbers here are rarely named xmltv.exe, so the one this plug-in started counts as running
// until it has exited, and one that any host started while it holds the folder's lock; otherwise
// a half-written guide.xml would be imported, or two grabbers would write it.
bool GrabberRunning(Plugin& plugin) {
  const bool named = IsProcessRunning(plugin.platform.processes, kGrabberProcessName);
  const bool own = OwnGrabberRunning(plugin);
  const bool locked = GrabberLockHeld(plugin);
  return named || own || locked;
}

}  // namespace

bool IsGuideCurrent(Plugin& plugin) {
  const std::string path = plugin.config.XmltvFolder + "guide.xml";
  platform::FileSystem& files = plugin.platform.files;
  if (!files.IsRegularFile(path)) return false;
  const std::optional<common::SystemTime> written = files.ModifiedTimeUtc(path);
  if (!written) return false;
  common::Clock& clock = plugin.platform.clock;
  const common::OleDate written_day =
      common::ParseDateTime(common::FormatSystemTime(*written), clock);
  const common::OleDate next = written_day + plugin.config.UpdateIntervalDays - 1;
  if (MeterSlot* slot = plugin.FindSlot(plugin.CurrentMeterId)) slot->ShowEnd = next;
  return next > common::ParseDateTime(common::NowText(clock), clock);
}

std::string RunGuideUpdate(Plugin& plugin, int32_t mode, intptr_t) {
  if (plugin.config.XmltvFolder.empty()) LoadGuideConfig(plugin);

  if (mode == kImportNow) {
    ImportGuide(plugin);
    return "";
  }
  if (mode != kStartNow) {
    // Evaluated first: it also moves this meter's next check.
    const bool current = IsGuideCurrent(plugin);
    if (current && !plugin.DownloadRunning) return kGuideCurrent;
  }

  if (!plugin.DownloadRunning) {
    if (std::optional<std::string> missing = CheckGrabberFiles(plugin)) return *missing;
  }

  if (!plugin.DownloadRunning && !GrabberRunning(plugin)) {
    switch (StartGrabber(plugin)) {
      case GrabberStart::kBackground:
        plugin.DownloadRunning = true;
        return kDownloadPending;
      case GrabberStart::kForeground:
        plugin.DownloadRunning = true;
        break;
      case GrabberStart::kNone:
        break;
    }
  }

  if (plugin.DownloadRunning && !GrabberRunning(plugin)) {
    ImportGuide(plugin);
    plugin.DownloadRunning = false;
  }
  return plugin.DownloadRunning ? kDownloadPending : kDownloadFinished;
}

}  // namespace tvguide
