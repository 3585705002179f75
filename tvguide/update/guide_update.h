// The update cycle: one step per call of deciding whether the guide is stale, starting the
// grabber, noticing its end and importing guide.xml. Between calls only DownloadRunning (and the
// pid of the grabber this plug-in started) remember a pending run.
#ifndef TVGUIDE_UPDATE_GUIDE_UPDATE_H_
#define TVGUIDE_UPDATE_GUIDE_UPDATE_H_

#include <cstdint>
#include <string>

#include "tvguide/database/guide_database_check.h"
#include "tvguide/import/import_fault.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// Modes of RunGuideUpdate; any other value is the regular check.
inline constexpr int32_t kStartNow = 1000;   // start a run whatever the guide's age
inline constexpr int32_t kImportNow = 1002;  // import guide.xml as it is

inline constexpr char kGuideCurrent[] = "Daten sind noch aktuell";
inline constexpr char kDownloadPending[] = "Bin am laden. Bitte warten....";
inline constexpr char kDownloadFinished[] = "Download abgeschlossen";
// Begins the status of an import that failed; the cause follows after ": ".
inline constexpr char kImportFailed[] = "Import fehlgeschlagen";
// Beside guide.xml from a grabber start or an import until an import succeeds.
inline constexpr char kNotImportedMark[] = "guide.xml.notimported";

// 1 when XmltvFolder + "guide.xml" is younger than UpdateIntervalDays and the database holds it:
// the database's record of its guide (imported_guide.h) names this file, or, in a database
// without the record, no not-imported mark (kNotImportedMark) lies beside it. Read from the
// folder on every call: the state on disk is the one every process shares. Its modification time
// is taken in universal time, as stored, and compared with the local clock. Sets ShowEnd of the
// slot of CurrentMeterId to that time + UpdateIntervalDays - 1; without the file returns 0 and
// leaves ShowEnd alone.
bool IsGuideCurrent(Plugin& plugin);

// One step of the cycle; the status text ("" for kImportNow). The window is not used. An import
// that fails gives kImportFailed with its cause instead of kDownloadFinished; a database file
// that cannot serve as one is named before anything else is done. A run that brought no new
// guide, a grabber that could not be started and another program of the grabber's name are told
// (grabber_report.h), never as kDownloadFinished; after a failed try the mark holds the failure
// and the pause before the next one, which regular checks keep to. A guide.xml that no import
// took in is imported without a new run.
std::string RunGuideUpdate(Plugin& plugin, int32_t mode, intptr_t window = 0);

// "<path> ist keine Datenbank" and the like.
std::string DatabaseFaultText(const std::string& path, DatabaseFault fault);
// Imports plugin.config.XmltvFolder + "guide.xml" into the database at plugin.DatabasePath.
// kNone when the guide loaded and the new tables were committed; otherwise the tables are as
// before.
ImportFault ImportGuide(Plugin& plugin);

// kImportFailed + ": " + the cause, naming the file.
std::string ImportFailedText(Plugin& plugin, ImportFault fault);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_GUIDE_UPDATE_H_
