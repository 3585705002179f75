#include "host/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "host/first_import.h"
#include "host/output/line_writer.h"
#include "host/output/meter_state.h"
#include "host/output/text_output.h"
#include "host/output/wait_notice.h"
#include "host/runner/host_callback.h"
#include "host/runner/meter_runner.h"
#include "host/runner/run_loop.h"
#include "host/setup/guide_setup.h"
#include "host/setup/preflight.h"
#include "host/setup/setting_checks.h"
#include "host/setup/site_check.h"
#include "host/setup/user_text.h"
#include "platform/descriptors.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/terminal.h"

namespace host {
namespace {

// How long an ending stream waits for its last line to be written.
constexpr int kLastLineWaitMs = 500;

std::string ExecutableFolder() {
  const std::optional<std::string> path = platform::RunningProgramPath();
  if (!path) return ".";
  return path->substr(0, path->find_last_of('/'));
}

// threaded for the long-running modes: each plug-in library calls on a thread of its own.
std::unique_ptr<MeterRunner> StartRunner(const HostContext& context,
                                         const std::vector<MeterDefinition>& meters,
                                         bool threaded = false) {
  RunnerOptions options;
  options.host_folder = context.folder;
  options.plugin_folder = context.plugin_folder;
  options.state_answer = context.state_answer;
  options.threaded = threaded;
  std::string error;
  auto runner = MeterRunner::Start(options, meters, &error);
  // A null runner has already been reported here, so callers return 1 without a message of their
  // own.
  if (!runner) Fail(error);
  return runner;
}

bool HostFolderReady(const HostContext& context) {
  std::string problem;
  if (CheckHostFolder(context.folder, &problem)) return true;
  Fail(problem);
  return false;
}

// What the meters need beyond the plug-ins: the guide database for the TV guide's meters and, for
// a dialog, a display.
bool MetersReady(const HostContext& context, bool guide, bool dialog) {
  std::string problem;
  // The guide is checked first and the display only if that passes, so problem holds the message
  // of the one check that failed.
  if ((guide && !CheckGuideDatabase(context.folder, &problem)) ||
      (dialog && !CheckDisplay(context.plugin_folder, &problem))) {
    Fail(problem);
    return false;
  }
  return true;
}

// The meters of the host folder; a missing folder, an unreadable or empty settings file or a
// guide database the meters cannot use is an error.
bool LoadDefinitions(const HostContext& context, std::vector<MeterDefinition>& meters) {
  if (!HostFolderReady(context)) return false;
  const std::string path = SettingsPath(context.folder);
  if (!platform::CanRead(path)) {
    Fail("cannot read the settings file " + path + " (create meters with 'meterhost add')");
    return false;
  }
  meters = ReadMeterDefinitions(path);
  if (meters.empty()) {
    Fail("no meters in " + path + " (create one with 'meterhost add')");
    return false;
  }
  return MetersReady(context, UsesGuide(meters), false);
}

// A section name the file does not use yet: base, or base with a number.
std::string UnusedSectionName(const std::string& path, const std::string& base) {
  const std::vector<std::string> used = platform::ProfileSectionNames(path);
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? base : base + " " + std::to_string(number);
    const bool taken = std::any_of(used.begin(), used.end(), [&](const std::string& section) {
      return common::EqualsIgnoringAsciiCase(section, name);
    });
    if (!taken) return name;
  }
}

// The user's own text, shown as safely as a meter's.
std::string MeterTitle(const MeterDefinition& meter) {
  return ShownText(meter.label.empty() ? meter.name : meter.label);
}

// A plug-in named by a word must be one of ours; anything else is taken as a library's path.
bool KnownPlugin(const std::string& plugin) {
  if (plugin == "tvguide" || plugin == "news") return true;
  if (plugin.find('/') != std::string::npos || plugin.find(".so") != std::string::npos) {
    return true;
  }
  const std::string closest = ClosestWord(plugin, {"tvguide", "news"});
  Fail("there is no plug-in \"" + ShownText(plugin) + "\"" +
       (closest.empty() ? "" : " (did you mean \"" + closest + "\"?)") +
       "; the plug-ins are tvguide and news, or a library's path");
  return false;
}

// Whether a progress meter shows a share in percent, by the display kind its plug-in saved.
bool ShowsPercent(const HostContext& context, const MeterDefinition& meter) {
  const std::string kind =
      platform::ReadProfileString(SettingsPath(context.folder), meter.name, "LZRZ", "", 64);
  // atoi yields 0 for text that does not begin with a number, so such a value is judged as display
  // kind 0.
  return IsPercentDisplay(std::atoi(kind.c_str()));
}

// A news meter that shows no feed says why on standard error: no such site, or what its fetch
// gave. The plug-in keeps that to itself.
void ReportUnfetchedSites(const HostContext& context, const MeterRunner& runner) {
  for (size_t i = 0; i < runner.size(); ++i) {
    const MeterDefinition& meter = runner.definition(i);
    if (!IsNewsPlugin(meter.plugin) || meter.function != "GetNews" ||
        !ShowsNoFeed(runner.text(i))) {
      continue;
    }
    const std::string site =
        platform::ReadProfileString(SettingsPath(context.folder), meter.name, "SiteName", "", 100);
    const std::string url = SiteAddress(context.folder, site);
    if (url.empty()) {
      for (const std::string& warning : MeterSettingWarnings(context.folder, meter)) Fail(warning);
      continue;
    }
    if (const std::string problem = SiteFetchProblem(url); !problem.empty()) {
      Fail("meter " + ShownText(meter.name) + ": the site " +
           ShownText(common::Cp1252ToUtf8(site)) + " could not be fetched from " + ShownText(url) +
           ": " + problem);
    }
  }
}

// Feeds the news meters show despite faults: the meter text cannot say so.
void ReportFeedFaults() {
  for (const FeedFault& told : TakeFeedFaults()) {
    std::string fault = DisplayText(told.fault, false);
    std::replace(fault.begin(), fault.end(), '\n', ' ');
    Fail("the feed of the site " + DisplayText(told.site, false) +
         " is not well-formed XML and shows only what could be read of it: " + fault);
  }
}

void PrintSnapshot(const MeterRunner& runner) {
  const std::string out = RenderSnapshot(runner);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed at once because standard output is block-buffered when it is not a terminal, and
  // LiveCommand keeps running after each snapshot.
  std::fflush(stdout);
}

}  // namespace

// Writes the title in brackets, then the text indented by two spaces. The indent is added again
// after every line break inside the text, so a meter titled News with the lines "a" and "b" gives
// "[News]", "  a" and "  b".
std::string RenderSnapshot(const MeterRunner& runner) {
  std::string out;
  for (size_t i = 0; i < runner.size(); ++i) {
    out += "[" + MeterTitle(runner.definition(i)) + "]\n  ";
    for (char c : DisplayText(runner.text(i), true)) {
      out += c;
      if (c == '\n') out += "  ";
    }
    out += "\n";
  }
  return out;
}

// Goes to standard error, so a message never mixes with the meter lines that a bar or script reads
// from standard output.
void Fail(const std::string& message) { std::fprintf(stderr, "meterhost: %s\n", message.c_str()); }

// Joins a relative path to the current directory without tidying it: "../x" in /home/a becomes
// "/home/a/../x". When the current directory cannot be determined, the path comes back unchanged
// and still relative.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return path;
  return std::string(buffer) + "/" + path;
}

// The first variable that is set and not empty wins, and METERHOST_FOLDER is used as it is while
// the others get a subfolder: XDG_DATA_HOME=/data gives "/data/meterhost". With none of them, the
// result is relative to the current directory.
std::string DefaultHostFolder() {
  if (const char* folder = std::getenv("METERHOST_FOLDER"); folder && *folder) return folder;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::string(data) + "/meterhost";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/meterhost";
  }
  return "meterhost";
}

std::string DefaultPluginFolder() {
  const std::string folder = ExecutableFolder();
  // A build keeps the plug-ins in plugins/ beside meterhost; an installation in the folder of
  // the install rules, relative to meterhost's own, so that any prefix works.
  const std::string built = folder + "/plugins";
  if (platform::PathFactsOf(built + "/Lumorav2.1.so")) return built;
  return folder + "/" + METERS_INSTALLED_PLUGIN_FOLDER;
}

int InfoCommand(const HostContext& context, const std::string& plugin,
                const std::string& function) {
  if (!KnownPlugin(plugin)) return 1;
  std::string error;
  auto loaded = LoadedPlugin::Open(PluginPath(plugin, context.plugin_folder), &error);
  if (!loaded) {
    Fail(error);
    return 1;
  }
  SetHostAnswers(context.state_answer, context.folder);
  const PluginExports& e = loaded->exports();
  e.sethostcallback(HostWindowProcedure());
  auto line = [](const std::string& label, const char* text) {
    std::printf("%-16s %s\n", label.c_str(),
                text == nullptr ? "(none)" : DisplayText(text, false).c_str());
  };
  std::printf("%-16s %d\n", "dlltype", e.dlltype());
  line("init", e.init());
  if (e.getinfo != nullptr) {
    for (int index = 0; index <= 4; ++index)
      line("getinfo " + std::to_string(index), e.getinfo(index));
  }
  if (e.actionsprovided != nullptr) line("actionsprovided", e.actionsprovided());
  if (!function.empty()) {
    MeterFunctionFn meter = loaded->MeterFunction(function);
    if (meter == nullptr) {
      Fail(loaded->path() + " offers no meter function \"" + function + "\"");
      return 1;
    }
    const int32_t id = e.dllstartup(1, 0);
    std::printf("%-16s %d\n", "dllstartup", id);
    line(function, meter(id));
    e.dllshutdown(id);
  }
  return 0;
}

int AddCommand(const HostContext& context, const AddRequest& request) {
  if (const std::string problem = MeterNameProblem(request.name); !problem.empty()) {
    Fail("the name \"" + ShownText(request.name) + "\" " + problem);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> keys;
  for (const std::string& entry : request.plugin_keys) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) {
      Fail("plug-in settings are KEY=VALUE, not \"" + ShownText(entry) + "\"");
      return 2;
    }
    // The plug-ins read their settings as Windows-1252; the terminal gives UTF-8.
    const std::optional<std::string> key = ToWindows1252(entry.substr(0, equals));
    const std::optional<std::string> value = ToWindows1252(entry.substr(equals + 1));
    if (!key || !value) {
      Fail(
          "the plug-ins read their settings in Windows-1252, which cannot hold every character "
          "of \"" +
          ShownText(entry) + "\"");
      return 2;
    }
    keys.emplace_back(*key, *value);
  }
  if (!KnownPlugin(request.plugin)) return 1;
  {
    std::string error;
    auto loaded = LoadedPlugin::Open(PluginPath(request.plugin, context.plugin_folder), &error);
    if (!loaded) {
      Fail(error);
      return 1;
    }
    if (!loaded->OffersFunction(request.function)) {
      Fail(loaded->path() + " offers no meter function \"" + ShownText(request.function) +
           "\" (it offers " + loaded->exports().init() + ")");
      return 1;
    }
  }
  platform::NativeFiles().CreateDirectories(context.folder);
  const std::string path = SettingsPath(context.folder);
  // A meter that exists (in any letter case) keeps its name, interval and label unless given.
  const std::optional<MeterDefinition> existing = FindMeterDefinition(path, request.name);
  MeterDefinition meter{existing ? existing->name : request.name, request.plugin, request.function,
                        60000, ""};
  if (existing) {
    meter.interval_ms = existing->interval_ms;
    meter.label = existing->label;
  }
  if (request.interval_ms) meter.interval_ms = *request.interval_ms;
  if (request.label) meter.label = *request.label;
  if (!WriteMeterDefinition(path, meter, keys)) {
    Fail("cannot write the settings file " + path);
    return 1;
  }
  // Load and save once through the plug-in, so the section holds its keys in its own form.
  auto runner = StartRunner(context, {meter});
  if (!runner) return 1;
  runner->SaveSettings(0);
  runner.reset();
  for (const std::string& warning : MeterSettingWarnings(context.folder, meter, keys))
    Fail(warning);
  std::printf("meter %s %s in %s\n", ShownText(meter.name).c_str(), existing ? "changed" : "added",
              path.c_str());
  return 0;
}

int ListCommand(const HostContext& context, bool names_only) {
  if (!HostFolderReady(context)) return 1;
  const std::string path = SettingsPath(context.folder);
  if (platform::PathFactsOf(path) && !platform::CanRead(path)) {
    Fail("cannot read the settings file " + path);
    return 1;
  }
  const std::vector<MeterDefinition> meters = ReadMeterDefinitions(path);
  if (names_only) {
    for (const MeterDefinition& meter : meters) std::printf("%s\n", meter.name.c_str());
    return 0;
  }
  for (const MeterDefinition& meter : meters) {
    // Padded by characters, so that names with umlauts keep the columns straight.
    std::printf("%s %s %s %8lld ms  %s\n", PaddedTo(ShownText(meter.name), 20).c_str(),
                PaddedTo(ShownText(meter.plugin), 8).c_str(),
                PaddedTo(ShownText(meter.function), 16).c_str(),
                static_cast<long long>(meter.interval_ms), ShownText(meter.label).c_str());
  }
  for (const MeterDefinition& meter : meters) {
    for (const std::string& warning : MeterSettingWarnings(context.folder, meter)) Fail(warning);
  }
  return 0;
}

int RemoveCommand(const HostContext& context, const std::string& name) {
  if (!HostFolderReady(context)) return 1;
  const std::string path = SettingsPath(context.folder);
  if (!FindMeterDefinition(path, name)) {
    Fail("no meter named \"" + name + "\" in " + path);
    return 1;
  }
  const std::string stored = FindMeterDefinition(path, name)->name;
  if (!RemoveMeterDefinition(path, stored)) {
    Fail("cannot write the settings file " + path);
    return 1;
  }
  std::printf("meter %s removed from %s\n", ShownText(stored).c_str(), path.c_str());
  return 0;
}

int ConfigureCommand(const HostContext& context, const std::string& name) {
  if (!HostFolderReady(context)) return 1;
  const std::string path = SettingsPath(context.folder);
  const auto meter = FindMeterDefinition(path, name);
  if (!meter) {
    Fail("no meter named \"" + name + "\" in " + path);
    return 1;
  }
  if (IsGuidePlugin(meter->plugin) && meter->function == "Download") {
    Fail("the Download meter " + ShownText(meter->name) +
         " has no dialog; its grabber and folders are the guide's: meterhost plugin-configure "
         "tvguide");
    return 1;
  }
  if (!MetersReady(context, IsGuidePlugin(meter->plugin), true)) return 1;
  auto runner = StartRunner(context, {*meter});
  if (!runner) return 1;
  runner->Configure(0);
  return 0;
}

int PluginConfigureCommand(const HostContext& context, const std::string& plugin) {
  if (!KnownPlugin(plugin)) return 1;
  if (!HostFolderReady(context) || !MetersReady(context, IsGuidePlugin(plugin), true)) return 1;
  // The dialog writes no file: what it changed reaches the settings file through the meters'
  // saves, as after a meter's dialog. The plug-in's own meters are loaded for that, so their
  // sections and what the plug-in notes about them stay as they are.
  const std::string path = SettingsPath(context.folder);
  std::vector<MeterDefinition> meters;
  for (const MeterDefinition& meter : ReadMeterDefinitions(path)) {
    if (meter.plugin == plugin) meters.push_back(meter);
  }
  // Without one, a stand-in meter is saved under a section of its own and removed again.
  std::string stand_in;
  if (meters.empty()) {
    stand_in = UnusedSectionName(path, "configure");
    meters.push_back({stand_in, plugin, plugin == "news" ? "GetNews" : "Download", 60000, ""});
  }
  auto runner = StartRunner(context, meters);
  if (!runner) return 1;
  runner->ConfigurePlugin(0);
  for (size_t i = 0; i < runner->size(); ++i) runner->SaveSettings(i);
  if (!stand_in.empty()) RemoveMeterDefinition(path, stand_in);
  return 0;
}

int SearchCommand(const HostContext& context) {
  if (!HostFolderReady(context) || !MetersReady(context, true, true)) return 1;
  // This definition exists only in memory and is not passed to WriteMeterDefinition; it gives the
  // runner a tvguide meter to run the action on.
  MeterDefinition meter{"search", "tvguide", "Download", 60000, ""};
  auto runner = StartRunner(context, {meter});
  if (!runner) return 1;
  runner->RunAction(0, 5001);
  return 0;
}

// A download meter whose run failed, said where scripts look: standard error and the exit code.
int ReportFailedDownloads(const MeterRunner& runner) {
  int code = 0;
  for (size_t i = 0; i < runner.size(); ++i) {
    const MeterDefinition& meter = runner.definition(i);
    if (meter.function != "Download" ||
        !MarksForMeter(meter.function, false, runner.text(i)).urgent) {
      continue;
    }
    Fail(MeterTitle(meter) + ": " + DisplayText(runner.text(i), false));
    code = 1;
  }
  return code;
}

int ShowCommand(const HostContext& context, const std::vector<std::string>& names) {
  std::vector<MeterDefinition> meters;
  if (!LoadDefinitions(context, meters)) return 1;
  if (!names.empty()) {
    std::vector<MeterDefinition> chosen;
    for (const std::string& name : names) {
      auto found = std::find_if(meters.begin(), meters.end(),
                                [&](const MeterDefinition& m) { return m.name == name; });
      if (found == meters.end()) {
        Fail("no meter named \"" + name + "\"");
        return 1;
      }
      chosen.push_back(*found);
    }
    meters = chosen;
  }
  auto runner = StartRunner(context, meters);
  if (!runner) return 1;
  // Download meters first: a one-shot host runs the grabber in the foreground, so the other
  // meters already read the guide it imports.
  const uint64_t now = MeterRunner::NowMs();
  for (size_t i = 0; i < runner->size(); ++i) {
    if (runner->definition(i).function != "Download") continue;
    const WaitNotice notice("the guide download of " + MeterTitle(runner->definition(i)) +
                            " (the grabber runs in the foreground)");
    runner->Call(i, now);
  }
  runner->CallDue(now);
  ReportFeedFaults();
  PrintSnapshot(*runner);
  ReportUnfetchedSites(context, *runner);
  return ReportFailedDownloads(*runner);
}

int LiveCommand(const HostContext& context) {
  std::vector<MeterDefinition> meters;
  if (!LoadDefinitions(context, meters)) return 1;
  AdoptDescendants();
  InstallSignalHandlers();
  {
    auto runner = StartRunner(context, meters, true);
    if (!runner) return 1;
    const bool terminal = platform::IsTerminal(platform::kStandardOutput);
    FirstImportHold hold(*runner, !GuideHasShows(GuideDatabasePath(context.folder)));
    LoopOptions options;
    options.quit_key = platform::IsTerminal(platform::kStandardInput);
    options.on_round = [&](const std::vector<size_t>& changed) {
      hold.Update();  // the released meters are due at once, in the next round
      if (changed.empty()) return true;
      std::string view = "meterhost  " + ShownText(context.folder) +
                         (options.quit_key ? "  (q quits)" : "") + "\n\n" + RenderSnapshot(*runner);
      if (terminal) {
        // The whole view within the terminal, so that it never scrolls its own head away.
        const auto [rows, columns] = platform::TerminalSize(platform::kStandardOutput);
        if (rows > 0 && columns > 0) view = FitToTerminal(view, rows - 1, columns);
        std::fputs("\x1b[H\x1b[2J", stdout);
      }
      std::fwrite(view.data(), 1, view.size(), stdout);
      std::fflush(stdout);
      return true;
    };
    const int code = RunLoop(*runner, options);
    return EndRun(std::move(runner), code);
  }
}

int StreamCommand(const HostContext& context, const std::string& name, BarFormat format,
                  size_t max_chars, bool end_with_input) {
  // A closed standard output would be the number the next file opened gets, and the lines
  // would go into that file.
  if (!platform::IsOpen(platform::kStandardOutput)) {
    Fail("standard output is closed: the stream has nowhere to go");
    return 1;
  }
  std::vector<MeterDefinition> meters;
  if (!LoadDefinitions(context, meters)) return 1;
  auto found = std::find_if(meters.begin(), meters.end(),
                            [&](const MeterDefinition& m) { return m.name == name; });
  if (found == meters.end()) {
    Fail("no meter named \"" + name + "\" in " + SettingsPath(context.folder));
    return 1;
  }
  AdoptDescendants();
  InstallSignalHandlers();
  {
    auto runner = StartRunner(context, {*found}, true);
    if (!runner) return 1;
    const bool percent = ShowsPercent(context, *found);
    LineWriter writer(platform::kStandardOutput);
    std::string last;
    bool written = false;
    LoopOptions options;
    // Standard input may carry the bar's clicks, for another reader: it is read only when asked.
    options.end_with_input = end_with_input;
    options.end_with_output = true;
    options.end_fd = writer.failed_fd();
    options.call_on_usr1 = {0};
    options.on_round = [&](const std::vector<size_t>& changed) {
      // A redraw asked for before the first call has no text to show yet.
      if (changed.empty() || !runner->called(0)) return true;
      const std::string line = BarLine(runner->text(0), format, max_chars,
                                       MarksForMeter(found->function, percent, runner->text(0)));
      // Some bars show only the first of two lines that come together: an empty one first would
      // leave the bar blank.
      if (written ? line == last : line.empty()) return true;
      written = true;
      last = line;
      writer.Put(line + "\n");
      return true;
    };
    RunLoop(*runner, options);
    // A reader that stalls keeps the last line: the stream still ends on a signal.
    writer.Finish(kLastLineWaitMs);
    int code = 0;
    // A bar that went away ends the stream as it should; any other failure is the user's to see.
    if (writer.error() != 0 && writer.error() != EPIPE) {
      Fail(std::string("cannot write the stream to standard output: ") +
           std::strerror(writer.error()));
      code = 1;
    }
    return EndRun(std::move(runner), code);
  }
}

int FilesCommand(const HostContext& context, const std::string& folder, BarFormat format,
                 size_t max_chars) {
  std::vector<MeterDefinition> meters;
  if (!LoadDefinitions(context, meters)) return 1;
  for (const MeterDefinition& meter : meters) {
    // The name becomes a file name in the output folder.
    if (const std::string problem = MeterNameProblem(meter.name); !problem.empty()) {
      Fail("the meter name \"" + ShownText(meter.name) + "\" in " + SettingsPath(context.folder) +
           " " + problem + "; rename its section");
      return 1;
    }
  }
  platform::FileSystem& files = platform::NativeFiles();
  if (!files.CreateDirectories(folder)) {
    Fail("cannot create the output folder " + folder);
    return 1;
  }
  AdoptDescendants();
  InstallSignalHandlers();
  {
    auto runner = StartRunner(context, meters, true);
    if (!runner) return 1;
    FirstImportHold hold(*runner, !GuideHasShows(GuideDatabasePath(context.folder)));
    LoopOptions options;
    options.call_on_usr1.resize(runner->size());
    for (size_t i = 0; i < runner->size(); ++i) options.call_on_usr1[i] = i;
    options.on_round = [&](const std::vector<size_t>& changed) {
      hold.Update();
      for (size_t index : changed) {
        // Replaced atomically: a widget never reads half a text.
        files.WriteFileAtomic(folder + "/" + runner->definition(index).name + ".txt",
                              WidgetText(runner->text(index), format, max_chars) + "\n");
      }
      return true;
    };
    RunLoop(*runner, options);
    return EndRun(std::move(runner), 0);
  }
}

}  // namespace host
