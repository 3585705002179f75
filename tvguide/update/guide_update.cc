#include "tvguide/update/guide_update.h"

#include <algorithm>

#include "common/date_time.h"
#include "tvguide/database/guide_database_check.h"
#include "tvguide/database/imported_guide.h"
#include "tvguide/plugin/guide_config_rows.h"
#include "tvguide/update/grabber.h"
#include "tvguide/update/grabber_report.h"
#include "tvguide/update/guide_import_call.h"
#include "tvguide/update/process_watch.h"
#include "tvguide/update/update_mark.h"

namespace tvguide {
namespace {

constexpr char kGrabberProcessName[] = "xmltv.exe";
// The host's meter interval unless the checks have shown another.
constexpr common::OleDate kDefaultCheckInterval = 60.0 / 86400;

std::string GuidePath(const Plugin& plugin) { return plugin.config.XmltvFolder + "guide.xml"; }
std::string MarkPath(const Plugin& plugin) { return plugin.config.XmltvFolder + kNotImportedMark; }

common::OleDate Now(Plugin& plugin) {
  common::Clock& clock = plugin.platform.clock;
  return common::ParseDateTime(common::NowText(clock), clock);
}

// The pid of a live process with the grabber's name that this plug-in did not start.
std::optional<int64_t> ForeignGrabber(Plugin& plugin) {
  platform::ProcessTable& processes = plugin.platform.processes;
  if (!IsProcessRunning(processes, kGrabberProcessName)) return std::nullopt;
  for (const platform::ProcessEntry& entry : processes.List()) {
    if (platform::ProcessNameMatches(entry, kGrabberProcessName) &&
        entry.pid != plugin.grabber_pid.value_or(0)) {
      return entry.pid;
    }
  }
  return std::nullopt;
}

// When guide.xml counts as stale by its age: its write time in universal time, read as local,
// plus UpdateIntervalDays - 1; nullopt without the file.
std::optional<common::OleDate> GuideStaleFrom(Plugin& plugin) {
  const std::string path = GuidePath(plugin);
  platform::FileSystem& files = plugin.platform.files;
  if (!files.IsRegularFile(path)) return std::nullopt;
  const std::optional<common::SystemTime> written = files.ModifiedTimeUtc(path);
  if (!written) return std::nullopt;
  common::Clock& clock = plugin.platform.clock;
  const common::OleDate written_day =
      common::ParseDateTime(common::FormatSystemTime(*written), clock);
  return written_day + plugin.config.UpdateIntervalDays - 1;
}

// No pause kept in memory outlasts a good import, or a mark that holds the failure.
void ForgetUnmarkedFailure(Plugin& plugin) {
  plugin.unmarked_failures = 0;
  plugin.unmarked_next_try = 0;
  plugin.unmarked_failure_text.clear();
}

// Called where the database may stop holding what guide.xml holds: a new guide is being written
// or an import begins. Only written into a folder that holds the guide or the grabber's files.
// A mark that holds a failure keeps it: the pause after it stays until an import succeeds.
bool MarkNotImported(Plugin& plugin) {
  plugin.GuideNotImported = true;
  platform::FileSystem& files = plugin.platform.files;
  const std::string mark = MarkPath(plugin);
  return files.IsRegularFile(mark) || files.WriteFileAtomic(mark, "");
}

// Imports guide.xml; the mark stays unless the import succeeded, so that a failed or killed
// import leaves the guide stale. The database then records which guide.xml it holds.
ImportFault ImportAndMark(Plugin& plugin) {
  platform::FileSystem& files = plugin.platform.files;
  const std::string identity = GuideIdentity(files, GuidePath(plugin));
  if (!identity.empty()) MarkNotImported(plugin);
  ImportFault fault = ImportGuide(plugin);
  if (fault == ImportFault::kNone && !identity.empty()) {
    // The new rows without the record of their guide would be imported again at every check.
    const WriteFailure recorded = WriteImportedGuide(plugin.DatabasePath, identity);
    if (recorded == WriteFailure::kLocked) fault = ImportFault::kLocked;
    if (recorded == WriteFailure::kDiskFull) fault = ImportFault::kDiskFull;
    if (recorded != WriteFailure::kNone && fault == ImportFault::kNone) {
      fault = ImportFault::kWriteFailed;
    }
  }
  if (fault == ImportFault::kNone) {
    plugin.GuideNotImported = false;
    plugin.import_lock_waits = 0;
    ForgetUnmarkedFailure(plugin);
    files.RemoveFile(MarkPath(plugin));
  } else {
    plugin.GuideNotImported = true;
  }
  return fault;
}

// True for the first few imports in a row that found the database locked.
bool WaitOutLock(Plugin& plugin, ImportFault fault) {
  constexpr int kLockWaits = 5;
  if (fault != ImportFault::kLocked || plugin.import_lock_waits >= kLockWaits) {
    plugin.import_lock_waits = 0;
    return false;
  }
  ++plugin.import_lock_waits;
  return true;
}

// Keeps a failed try in the mark, for every process on the folder, with the pause until the
// next one; the text with the time of that try. A mark that cannot take it (a full disk) leaves
// the pause in this process's memory.
std::string RecordFailure(Plugin& plugin, const std::string& text) {
  platform::FileSystem& files = plugin.platform.files;
  const common::OleDate now = Now(plugin);
  UpdateMark mark = ReadUpdateMark(files, MarkPath(plugin));
  mark.failures = std::min(std::max(mark.failures, plugin.unmarked_failures) + 1, 64);
  const common::OleDate interval =
      plugin.CheckInterval > 0 ? plugin.CheckInterval : kDefaultCheckInterval;
  mark.next_try = now + RetryPause(mark.failures, interval, plugin.config.UpdateIntervalDays);
  mark.failed_guide = GuideIdentity(files, GuidePath(plugin));
  mark.text = text;
  plugin.GuideNotImported = true;
  if (WriteUpdateMark(files, MarkPath(plugin), mark)) {
    ForgetUnmarkedFailure(plugin);
  } else {
    plugin.unmarked_failures = mark.failures;
    plugin.unmarked_next_try = mark.next_try;
    plugin.unmarked_failure_text = text;
  }
  return text + NextTryText(mark.next_try, now);
}

// The end of a run this plug-in started: import what it wrote, or say why there is nothing.
std::string FinishRun(Plugin& plugin) {
  plugin.DownloadRunning = false;
  const std::optional<int> exit_code = plugin.grabber_exit_code;
  plugin.grabber_exit_code.reset();
  platform::FileSystem& files = plugin.platform.files;
  const std::string identity = GuideIdentity(files, GuidePath(plugin));
  const bool rewritten = !identity.empty() && identity != plugin.guide_before_run;
  if (exit_code && !rewritten && (*exit_code != 0 || !identity.empty())) {
    if (*exit_code == 0) return RecordFailure(plugin, GuideNotWrittenText());
    const std::string line = LastErrorLine(files, plugin.config.XmltvFolder + "output.log");
    return RecordFailure(plugin, GrabberFailedText(*exit_code, line));
  }
  // Another process on the folder may have imported it already.
  if (!identity.empty() && ReadImportedGuide(plugin.DatabasePath).identity == identity) {
    files.RemoveFile(MarkPath(plugin));
    plugin.GuideNotImported = false;
    ForgetUnmarkedFailure(plugin);
    return kDownloadFinished;
  }
  const ImportFault fault = ImportAndMark(plugin);
  if (fault == ImportFault::kNone) return kDownloadFinished;
  if (!identity.empty() && ReadImportedGuide(plugin.DatabasePath).identity == identity) {
    plugin.GuideNotImported = false;  // another process's import of the same file won
    ForgetUnmarkedFailure(plugin);
    return kDownloadFinished;
  }
  if (WaitOutLock(plugin, fault)) {
    plugin.DownloadRunning = true;  // the next check finishes the run again
    plugin.grabber_exit_code = exit_code;
    return kDownloadPending;
  }
  return RecordFailure(plugin, ImportFailedText(plugin, fault));
}

// Whether the database holds guide.xml as it is. A database that records its guide is the one
// truth (a mark may be left by an import that lost to another process's); one that does not
// (written before the record existed) holds it unless the mark says otherwise.
bool HoldsGuide(Plugin& plugin, const UpdateMark& mark) {
  if (mark.broken) return false;
  const ImportedGuide imported = ReadImportedGuide(plugin.DatabasePath);
  if (!imported.readable) return false;  // locked by an import: not known to hold it yet
  if (!imported.identity) return !mark.present;
  return *imported.identity == GuideIdentity(plugin.platform.files, GuidePath(plugin));
}

// The database cannot be read now, most likely while another process imports into it: the
// cycle waits a few checks rather than fetching or importing what that import brings.
bool DatabaseBusy(Plugin& plugin) {
  if (ReadImportedGuide(plugin.DatabasePath).readable) return false;
  return WaitOutLock(plugin, ImportFault::kLocked);
}

// A guide.xml that a run wrote and no import took in (a host ended during its run, another host
// whose import has not come yet): imported instead of fetched again. Not a guide whose import
// failed: that one waits for the next run.
bool CatchUpDue(Plugin& plugin, const UpdateMark& mark) {
  const std::string identity = GuideIdentity(plugin.platform.files, GuidePath(plugin));
  if (identity.empty()) return false;
  if (mark.failures > 0 && mark.failed_guide == identity) return false;
  return !HoldsGuide(plugin, mark);
}

std::string StartRun(Plugin& plugin) {
  platform::FileSystem& files = plugin.platform.files;
  bool mark_written = true;
  const GrabberRun run = StartGrabber(plugin, [&] {
    plugin.guide_before_run = GuideIdentity(files, GuidePath(plugin));
    mark_written = MarkNotImported(plugin);
    return mark_written;
  });
  if (run.start == GrabberStart::kNone) return kDownloadFinished;
  if (!mark_written) return MarkFaultText(MarkPath(plugin));
  if (!run.started) {
    // Another host's grabber took the folder between the check and the start.
    if (run.lock_fault == platform::LockFault::kHeld) return kDownloadPending;
    if (run.lock_fault != platform::LockFault::kNone) {
      return RecordFailure(plugin, LockFaultText(GrabberLockPath(plugin.config), run.lock_fault));
    }
    return RecordFailure(plugin,
                         InterpreterFailedText(CommandInterpreter(plugin.platform.processes)));
  }
  plugin.DownloadRunning = true;
  if (run.start == GrabberStart::kBackground) return kDownloadPending;
  plugin.grabber_exit_code = run.exit_code;
  return FinishRun(plugin);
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
    case DatabaseFault::kForeign:
      return path + " geh\xF6rt zu einem anderen Programm";
    case DatabaseFault::kNone:  // it opens for reading, but not for the plug-in's work
    case DatabaseFault::kCannotOpen:
      break;
  }
  return path +
         " l\xE4sst sich nicht \xF6"
         "ffnen";
}

ImportFault ImportGuide(Plugin& plugin) {
  return RunGuideImport(plugin.platform.files, plugin.platform.clock,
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
  const std::optional<common::OleDate> stale_from = GuideStaleFrom(plugin);
  if (!stale_from) return false;
  const common::OleDate next = *stale_from;
  platform::FileSystem& files = plugin.platform.files;
  common::Clock& clock = plugin.platform.clock;
  if (MeterSlot* slot = plugin.FindSlot(plugin.CurrentMeterId)) slot->ShowEnd = next;
  // Whatever its age, a guide whose import failed or never ended is not in the database, nor one
  // other than the database says it holds. Read from the folder every time: another process may
  // have imported meanwhile.
  plugin.GuideNotImported = !HoldsGuide(plugin, ReadUpdateMark(files, MarkPath(plugin)));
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
  const common::OleDate now = Now(plugin);
  if (mode != kStartNow) {
    if (plugin.LastCheck > 0 && now > plugin.LastCheck)
      plugin.CheckInterval = now - plugin.LastCheck;
    plugin.LastCheck = now;
    // Evaluated first: it also moves this meter's next check.
    const bool current = IsGuideCurrent(plugin);
    if (current && !plugin.DownloadRunning) return kGuideCurrent;
  }

  if (plugin.DownloadRunning) {
    // A run of this plug-in: its child, or one that any host started on the folder.
    if (OwnGrabberRunning(plugin) || GrabberLockHeld(plugin) || ForeignGrabber(plugin)) {
      return kDownloadPending;
    }
    return FinishRun(plugin);
  }

  if (std::optional<std::string> missing = CheckGrabberFiles(plugin)) return *missing;
  platform::FileSystem& files = plugin.platform.files;
  const UpdateMark mark = ReadUpdateMark(files, MarkPath(plugin));
  if (mark.broken) {
    plugin.GuideNotImported = true;
    return MarkFaultText(MarkPath(plugin));
  }
  // Another host's grabber writes the guide; its end is imported by whoever sees it first.
  if (GrabberLockHeld(plugin)) {
    plugin.GuideNotImported = true;
    return kDownloadPending;
  }
  if (const std::optional<int64_t> foreign = ForeignGrabber(plugin)) {
    plugin.GuideNotImported = true;
    return ForeignGrabberText(kGrabberProcessName, *foreign);
  }
  // A failure only this process knows of (its mark could not be written): within its pause
  // nothing is tried; after it the cycle goes on (a guide the import missed is imported, not
  // fetched again).
  if (mode != kStartNow && mark.failures == 0 && plugin.unmarked_failures > 0 &&
      now < plugin.unmarked_next_try) {
    plugin.GuideNotImported = true;
    return plugin.unmarked_failure_text + NextTryText(plugin.unmarked_next_try, now);
  }
  if (mode != kStartNow && DatabaseBusy(plugin)) return kDownloadPending;
  if (mode != kStartNow && CatchUpDue(plugin, mark)) {
    const std::string identity = GuideIdentity(files, GuidePath(plugin));
    const ImportFault fault = ImportAndMark(plugin);
    if (fault != ImportFault::kNone &&
        ReadImportedGuide(plugin.DatabasePath).identity != identity) {
      // Most likely the import of the host whose run wrote the guide: its end decides.
      if (WaitOutLock(plugin, fault)) return kDownloadPending;
      return RecordFailure(plugin, ImportFailedText(plugin, fault));
    }
    plugin.GuideNotImported = false;
    // An old guide imported is still stale: the next check fetches a new one.
    return IsGuideCurrent(plugin) ? kDownloadFinished : kDownloadPending;
  }
  if (mode != kStartNow && mark.failures > 0 && now < mark.next_try) {
    plugin.GuideNotImported = true;
    return mark.text + NextTryText(mark.next_try, now);
  }
  // A guide young by its age that no failure left came from a run that just ended (its import
  // may be under way in another process, the database briefly unreadable): never fetched again.
  const std::optional<common::OleDate> stale_from = GuideStaleFrom(plugin);
  if (mode != kStartNow && stale_from && *stale_from > now &&
      !(mark.failures > 0 && mark.failed_guide == GuideIdentity(files, GuidePath(plugin)))) {
    return IsGuideCurrent(plugin) ? kDownloadFinished : kDownloadPending;
  }
  return StartRun(plugin);
}

}  // namespace tvguide
