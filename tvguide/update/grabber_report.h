// The Download meter's texts for a run that did not bring a new guide: what failed, in the
// plug-in's words, and when the next try is.
#ifndef TVGUIDE_UPDATE_GRABBER_REPORT_H_
#define TVGUIDE_UPDATE_GRABBER_REPORT_H_

#include <optional>
#include <string>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "platform/process_table.h"

namespace tvguide {

// Begin every text of a grabber that ran and failed, or that was not started.
inline constexpr char kGrabberFailed[] = "Grabber fehlgeschlagen";
inline constexpr char kGrabberNotStarted[] = "Grabber nicht gestartet";

// The last line of the file that is not blank, as one line of Windows-1252 text of at most 200
// bytes (UTF-8 converted, control characters as spaces); "" without one. Reads only its end.
std::string LastErrorLine(platform::FileSystem& files, const std::string& path);

// "Grabber fehlgeschlagen (Status 2): <line>"; a grabber ended by a signal (exit code -1) is
// "abgebrochen"; without a line the text ends after the status.
std::string GrabberFailedText(int exit_code, const std::string& last_line);
// A grabber that ended with status 0 but left guide.xml as it was.
std::string GuideNotWrittenText();

// Why the start failed: the lock file and its fault, or the interpreter.
std::string LockFaultText(const std::string& lock_path, platform::LockFault fault);
std::string InterpreterFailedText(const std::string& interpreter);
// Another program of the grabber's name runs.
std::string ForeignGrabberText(const std::string& name, int64_t pid);
// The mark beside guide.xml cannot be written.
std::string MarkFaultText(const std::string& mark_path);

// "; nächster Versuch um hh:mm", or with the date when it is not today's.
std::string NextTryText(common::OleDate next_try, common::OleDate now);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_GRABBER_REPORT_H_
