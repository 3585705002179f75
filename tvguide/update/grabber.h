// Running the XMLTV grabber: the check of its files, its command line and its start.
//
// The grabber runs through the command interpreter with XmltvFolder as the child's working
// directory; the host's own working directory is never changed. It is expected to write
// guide.xml there; its error output goes to output.log in the same folder.
#ifndef TVGUIDE_UPDATE_GRABBER_H_
#define TVGUIDE_UPDATE_GRABBER_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/process_table.h"
#include "tvguide/plugin/guide_config.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

inline constexpr char kGrabberDtdMissing[] = "xmltv.dtd nicht im angegebenen Verzeichniss";
inline constexpr char kGrabberProgramMissing[] =
    "Das Programm liegt nicht im angegebenen Verzeichniss";

// nullopt when XmltvFolder + "xmltv.dtd" and GrabberProgram are regular files; otherwise the
// status text. A missing xmltv.dtd also shows a message box naming XmltvFolder and HostFolder.
std::optional<std::string> CheckGrabberFiles(Plugin& plugin);

// The value of COMSPEC in the children's environment when set and not empty, else /bin/sh
// (cmd.exe on Windows).
std::string CommandInterpreter(platform::ProcessTable& processes);

// What the interpreter runs after -c: the program in double quotes, one space, the parameters
// with every "<$guide.xml>" replaced by "guide.xml", and " 2>output.log". The parameters are
// passed as they are; the program's " $ ` \ are escaped so that any path stays one word (on
// Windows, where the interpreter runs what follows /C, the program is only quoted).
std::string GrabberScript(const GuideConfig& config);

// interpreter + " -c " + GrabberScript(config); on Windows interpreter + " /C \"" +
// GrabberScript(config) + "\"", as cmd.exe takes off the outer quotes of a line that starts
// with one.
std::string GrabberCommandLine(const std::string& interpreter, const GuideConfig& config);

// The file in XmltvFolder that a running grabber holds locked, whichever host started it: while
// the lock is held no host starts another grabber on that folder or imports its guide.
std::string GrabberLockPath(const GuideConfig& config);

// True while a grabber holds the lock of the folder.
bool GrabberLockHeld(Plugin& plugin);

enum class GrabberStart { kNone, kBackground, kForeground };

struct GrabberRun {
  GrabberStart start = GrabberStart::kNone;
  bool started = false;  // the child was created
  // Why it was not: kNone for an interpreter that could not be started.
  platform::LockFault lock_fault = platform::LockFault::kNone;
  int exit_code = 0;  // of a foreground run; -1 when a signal ended it
};

// Asks the host (HostStateQuery): answer 1 starts the grabber in the background, keeping its pid
// in grabber_pid; otherwise a second answer 0 starts it in the foreground and waits for the
// interpreter to end; any other second answer starts nothing. prepare runs once the start is
// chosen and before the child is created; when it gives false nothing is started. The child
// holds the folder's lock.
GrabberRun StartGrabber(Plugin& plugin, const std::function<bool()>& prepare = {});

// True while the grabber this plug-in started has not ended; reaps it once it has, keeping its
// exit code in grabber_exit_code.
bool OwnGrabberRunning(Plugin& plugin);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_GRABBER_H_
