#include "tvguide/update/guide_update.h"

#include "common/date_time.h"
#include "tvguide/update/grabber.h"
#include "tvguide/database/guide_database_check.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/update/process_watch.h"
#include "tvguide/plugin/guide_config_rows.h"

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

std::string GuidePath(const Plugin& plugin) { return plugin.config.XmltvFolder + "guide.xml"; }
std::string MarkPath(const Plugin& plugin) { return plugin.config.XmltvFolder + kNotImportedMark; }

// Called where the database may stop holding what guide.xml holds: a new guide is being written
// or an import begins. Only written into a folder that holds the guide or the grabber's files.
void MarkNotImported(Plugin& plugin) {
  plugin.GuideNotImported = true;
  platform::FileSystem& files = plugin.platform.files;
  const std::string mark = MarkPath(plugin);
  if (!files.IsRegularFile(mark)) files.WriteFileAtomic(mark, "");
}

// Imports guide.xml; the mark stays unless the import succeeded, so that a failed or killed
// import leaves the guide stale.
ImportFault ImportAndMark(Plugin& plugin) {
  if (plugin.platform.files.IsRegularFile(GuidePath(plugin))) MarkNotImported(plugin);
  const ImportFault fault = ImportGuide(plugin);
  if (fault == ImportFault::kNone) {
    plugin.GuideNotImported = false;
    plugin.platform.files.RemoveFile(MarkPath(plugin));
  } else {
    plugin.GuideNotImported = true;
  }
  return fault;
}

}  // namespace

std::string DatabaseFaultText(const std::string& path, DatabaseFault fault) {
  switch (fault) {
    case DatabaseFault::kMissing:
      return path + " fehlt";
    case DatabaseFault::kNotADatabase:
      return path + " ist keine Datenbank";
    case DatabaseFault::kDamaged:
      return path +
             " ist besch\xE4"
             "digt";
    case DatabaseFault::kLocked:
      return path + " ist von einem anderen Programm gesperrt";
    case DatabaseFault::kNone:  // it opens for reading, but not for the plug-in's work
    case DatabaseFault::kCannotOpen:
      break;
  }
  return path +
         " l\xE4sst sich nicht \xF6"
         "ffnen";
}

ImportFault ImportGuide(Plugin& plugin) {
  return ImportGuideFile(plugin.platform.files, plugin.platform.clock,
                         plugin.config.XmltvFolder + "guide.xml", plugin.DatabasePath);
}

std::string ImportFailedText(Plugin& plugin, ImportFault fault) {
  const std::string& database = plugin.DatabasePath;
  std::string cause;
  switch (fault) {
    case ImportFault::kNone:
      return kDownloadFinished;
    case ImportFault::kGuideMissing:
      cause = GuidePath(plugin) + " fehlt";
      break;
    case ImportFault::kGuideUnusable:
      cause = GuidePath(plugin) + " ist unvollst\xE4ndig oder nicht lesbar";
      break;
    case ImportFault::kDatabaseUnusable:
      cause = DatabaseFaultText(database, CheckGuideDatabase(plugin.platform.files, database));
      break;
    case ImportFault::kReadOnly:
      cause = database + " ist schreibgesch\xFCtzt";
      break;
    case ImportFault::kDiskFull:
      cause = "kein Platz mehr f\xFCr " + database;
      break;
    case ImportFault::kLocked:
      cause = DatabaseFaultText(database, DatabaseFault::kLocked);
      break;
    case ImportFault::kDatabaseDamaged:
      cause = DatabaseFaultText(database, DatabaseFault::kDamaged);
      break;
    case ImportFault::kWriteFailed:
      cause = database + " lie\xDF sich nicht schreiben";
      break;
  }
  return std::string(kImportFailed) + ": " + cause;
}

bool IsGuideCurrent(Plugin& plugin) {
  const std::string path = GuidePath(plugin);
  platform::FileSystem& files = plugin.platform.files;
  if (!files.IsRegularFile(path)) return false;
  const std::optional<common::SystemTime> written = files.ModifiedTimeUtc(path);
  if (!written) return false;
  common::Clock& clock = plugin.platform.clock;
  const common::OleDate written_day =
      common::ParseDateTime(common::FormatSystemTime(*written), clock);
  const common::OleDate next = written_day + plugin.config.UpdateIntervalDays - 1;
  if (MeterSlot* slot = plugin.FindSlot(plugin.CurrentMeterId)) slot->ShowEnd = next;
  // Whatever its age, a guide whose import failed or never ended is not in the database.
  if (files.IsRegularFile(MarkPath(plugin))) plugin.GuideNotImported = true;
  if (plugin.GuideNotImported) return false;
  return next > common::ParseDateTime(common::NowText(clock), clock);
}

std::string RunGuideUpdate(Plugin& plugin, int32_t mode, intptr_t) {
  if (plugin.config.XmltvFolder.empty() && !LoadGuideConfig(plugin)) {
    // A file that is no usable database reads as an empty configuration; it is named instead of
    // the missing xmltv.dtd that would follow, and read again on the next call.
    platform::FileSystem& files = plugin.platform.files;
    const DatabaseFault fault = CheckGuideDatabase(files, plugin.DatabasePath);
    if (fault != DatabaseFault::kMissing) {
      plugin.config = GuideConfig{};
      return mode == kImportNow ? "" : DatabaseFaultText(plugin.DatabasePath, fault);
    }
  }

  if (mode == kImportNow) {
    ImportAndMark(plugin);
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
        MarkNotImported(plugin);
        return kDownloadPending;
      case GrabberStart::kForeground:
        plugin.DownloadRunning = true;
        break;
      case GrabberStart::kNone:
        break;
    }
  }

  if (plugin.DownloadRunning && !GrabberRunning(plugin)) {
    const ImportFault fault = ImportAndMark(plugin);
    plugin.DownloadRunning = false;
    if (fault != ImportFault::kNone) return ImportFailedText(plugin, fault);
  }
  return plugin.DownloadRunning ? kDownloadPending : kDownloadFinished;
}

}  // namespace tvguide
