/*
 * Starts the configured grabber as a child process through the command interpreter and follows it
 * to its end through the plug-in's state. StartGrabber does not repeat the checks of
 * CheckGrabberFiles, so those come first. A background run leaves its pid in grabber_pid, and
 * later calls of OwnGrabberRunning poll it and move its exit code into grabber_exit_code. A
 * foreground run is waited for inside StartGrabber, and its exit code comes back only in the
 * GrabberRun.
 */
#include "tvguide/update/grabber.h"

#include <string_view>
#include <utility>

#include "platform/command_interpreter.h"
#include "platform/file_system.h"

namespace tvguide {
namespace {

constexpr std::string_view kGuidePlaceholder = "<$guide.xml>";

// from must not be empty: find would then match at every position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Resumes behind the inserted text, so a replacement that contained from would not be replaced
    // again.
    position += to.size();
  }
  return text;
}

}  // namespace

std::optional<std::string> CheckGrabberFiles(Plugin& plugin) {
  const GuideConfig& config = plugin.config;
  platform::FileSystem& files = plugin.platform.files;
  if (!files.IsRegularFile(config.XmltvFolder + "xmltv.dtd")) {
    plugin.platform.message_boxes.Show(
        "xmltvpath: " + config.XmltvFolder + "\r\nSamupath: " + plugin.HostFolder,
        "xmltv.dtd nicht gefunden", platform::MessageButtons::kOk, platform::MessageIcon::kNone);
    return std::string(kGrabberDtdMissing);
  }
  if (!files.IsRegularFile(config.GrabberProgram)) return std::string(kGrabberProgramMissing);
  return std::nullopt;
}

std::string CommandInterpreter(platform::ProcessTable& processes) {
  const std::optional<std::string> comspec = processes.Environment("COMSPEC");
  return comspec && !comspec->empty() ? *comspec : platform::DefaultCommandInterpreter();
}

std::string GrabberScript(const GuideConfig& config) {
  // Parameters of --output <$guide.xml> end the script as --output guide.xml 2>output.log; both
  // names are relative and land in XmltvFolder through the working directory that StartGrabber
  // sets.
  return platform::InterpreterWord(platform::NativePath(config.GrabberProgram)) + " " +
         ReplaceAll(config.GrabberParameters, kGuidePlaceholder, "guide.xml") + " 2>output.log";
}

std::string GrabberCommandLine(const std::string& interpreter, const GuideConfig& config) {
  std::string line = interpreter;
  for (const std::string& argument : platform::InterpreterArguments(GrabberScript(config))) {
    line += " " + argument;
  }
  return line;
}

std::string GrabberLockPath(const GuideConfig& config) {
  return platform::NativePath(config.XmltvFolder) + "grabber.lock";
}

bool GrabberLockHeld(Plugin& plugin) {
  return plugin.platform.processes.IsLocked(GrabberLockPath(plugin.config));
}

GrabberRun StartGrabber(Plugin& plugin, const std::function<bool()>& prepare) {
  GrabberRun run;
  if (HostStateQuery(plugin) == 1) {
    run.start = GrabberStart::kBackground;
  } else if (HostStateQuery(plugin) == 0) {
    run.start = GrabberStart::kForeground;
  } else {
    return run;
  }
  // A refusal returns with start set, started false and lock_fault kNone, just like an interpreter
  // that could not be started, so the caller must remember its own refusal.
  if (prepare && !prepare()) return run;

  platform::ProcessTable& processes = plugin.platform.processes;
  platform::SpawnRequest request;
  request.working_directory = platform::NativePath(plugin.config.XmltvFolder);
  request.argv = {CommandInterpreter(processes)};
  for (std::string& argument : platform::InterpreterArguments(GrabberScript(plugin.config))) {
    request.argv.push_back(std::move(argument));
  }
  // On Windows the interpreter itself sends the error stream to output.log.
#ifndef _WIN32
  // Relative to the working directory; catches the interpreter's own complaints too.
  request.stderr_path = "output.log";
  request.lock_path = GrabberLockPath(plugin.config);
  // The host has no console for it; in a bar mode its standard output is the bar's input.
  request.stdout_path = "/dev/null";
#endif
  // The host waits for a foreground run; should it end meanwhile, however, the run ends with it.
  request.end_with_parent = run.start == GrabberStart::kForeground;
  plugin.grabber_pid = processes.Spawn(request);
  // Drops the exit code of an earlier run, so that it cannot pass for this run's result.
  plugin.grabber_exit_code.reset();
  run.started = plugin.grabber_pid.has_value();
  if (!run.started) {
    // On Windows the lock path stays empty, so a failed start there carries no lock fault.
    run.lock_fault = request.lock_path.empty() ? platform::LockFault::kNone
                                               : processes.CheckLock(request.lock_path);
  } else if (run.start == GrabberStart::kForeground) {
    run.exit_code = processes.Wait(*plugin.grabber_pid);
    plugin.grabber_pid.reset();
  }
  return run;
}

bool OwnGrabberRunning(Plugin& plugin) {
  // Without a pid, an exit code kept by an earlier call stays in place for the caller to collect.
  if (!plugin.grabber_pid) return false;
  platform::ProcessTable& processes = plugin.platform.processes;
  if (!processes.HasExited(*plugin.grabber_pid)) return true;
  // Reaped already: Wait hands out the exit code it kept.
  plugin.grabber_exit_code = processes.Wait(*plugin.grabber_pid);
  plugin.grabber_pid.reset();
  return false;
}

}  // namespace tvguide
