/*
 * Runs a self-contained demonstration of TV guide and news meters from a private folder, fed by a
 * news server in the same process. DemoCommand drives it in a fixed order: start the server, write
 * the files and meter definitions, make one probe call, store the guide settings, then start the
 * real meters. RunDemo takes over from there and lets ImportFirst run the download meter alone
 * before the others join. A snapshot run prints the meters once and exits, while a live run
 * redraws until its loop ends. The meters are addressed by position, so the list from DemoMeters
 * ties the steps together.
 */
#include "host/demo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/demo/demo_assets.h"
#include "host/demo/feed_server.h"
#include "host/output/text_output.h"
#include "host/runner/meter_runner.h"
#include "host/runner/run_loop.h"
#include "host/setup/guide_setup.h"
#include "host/setup/host_settings.h"
#include "platform/descriptors.h"
#include "platform/environment.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/terminal.h"

namespace host {
namespace {

// ImportFirst compares the download meter's whole text with these two, and either one ends the
// wait. A text that differs by a single character keeps it waiting.
constexpr char kDownloadDone[] = "Download abgeschlossen";
constexpr char kGuideCurrent[] = "Daten sind noch aktuell";

// A document type file of our own: the grabber check only needs one to exist.
constexpr char kPlaceholderDtd[] =
    "<!-- Placeholder document type for the demo; the guide is never validated. -->\n"
    "<!ELEMENT tv (channel*, programme*)>\n";

// A variable that is set but empty counts as unset. The last fallback is a relative name, which
// DemoCommand turns into a path from the root.
std::string DefaultDemoFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::string(data) + "/meterhost-demo";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/meterhost-demo";
  }
  return "meterhost-demo";
}

// Config rows, templates and favourites, as the configuration dialog would store them.
bool FillGuideSettings(const std::string& database, const std::string& xmltv_folder,
                       const std::string& grabber) {
  GuideSettings settings = DefaultGuideSettings();
  // The folder arrives with its trailing slash and the grabber as a full path; both must name what
  // Prepare has written.
  settings.config = {{20001, xmltv_folder},
                     {20002, "2"},
                     {20003, "GMT"},
                     {20004, grabber},
                     {20005, "--days 2 --output <$guide.xml>"},
                     {20006, " (!)"},
                     {20007, "20:15"}};
  settings.favourites = {"Tatort", "Nachrichten"};
  std::string error;
  return WriteGuideSettings(database, settings, true, {}, &error);
}

// The definition goes both to the settings file and to the runner; the keys go to the settings
// file alone.
struct DemoMeter {
  MeterDefinition definition;
  std::vector<std::pair<std::string, std::string>> keys;
};

// The download meter must stay first: ImportFirst reads its text at index 0 and holds back
// everything from index 1. The list is built twice, by Prepare for the settings file and by
// DemoCommand for the runner, so it must come out the same each time.
std::vector<DemoMeter> DemoMeters() {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  auto tv = [](std::string name, std::string function, int64_t interval, std::string label,
               Keys keys) {
    return DemoMeter{{std::move(name), "tvguide", std::move(function), interval, std::move(label)},
                     std::move(keys)};
  };
  auto news = [](std::string name, std::string label, Keys keys) {
    return DemoMeter{{std::move(name), "news", "GetNews", 5000, std::move(label)}, std::move(keys)};
  };
  const Keys show = {{"Sender", "1"}, {"v", "1"}, {"b", "3"}};
  // The base is taken by value, so the shared keys stay unchanged for the next meter. AbJetzt, for
  // example, ends up with Sender, v, b, TP and Template, in that order. A key present in both
  // lists would appear twice.
  auto with = [](Keys base, Keys more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  return {
      tv("Download", "Download", 1000, "Guide-Download", {}),
      tv("AbJetzt", "GetSendung", 5000, "Ab Jetzt (Kanal 1)",
         with(show, {{"TP", "1003"}, {"Template", "Kurz"}})),
      tv("AbPrimetime", "GetSendung", 5000, "Ab Primetime (Kanal 1)",
         with(show, {{"TP", "1004"}, {"Template", "Lang"}})),
      tv("Gelaufen", "ShowInProgress", 5000, "Minuten gelaufen",
         {{"Sender", "1"}, {"LZRZ", "1014"}}),
      tv("Rest", "ShowInProgress", 5000, "Minuten bis zum Ende",
         {{"Sender", "1"}, {"LZRZ", "1015"}}),
      tv("Prozent", "ShowInProgress", 5000, "Prozent gelaufen",
         {{"Sender", "1"}, {"LZRZ", "1016"}}),
      tv("RestProzent", "ShowInProgress", 5000, "Prozent verbleibend",
         {{"Sender", "1"}, {"LZRZ", "1017"}}),
      news("News", "News (erste Meldung)",
           {{"SiteType", "1003"},
            {"SiteName", "Demo"},
            {"StartZeile", "1"},
            {"EndZeile", "1"},
            {"Style", "0"},
            {"Refreshrate", "5"},
            {"FLTHTML", "1"},
            {"FLTHTMLCode", "1"}}),
      news("Ticker", "Ticker",
           {{"SiteType", "1003"},
            {"SiteName", "Demo"},
            {"StartZeile", "1"},
            {"EndZeile", "4"},
            {"Style", "1011"},
            {"Refreshrate", "5"},
            {"FLTHTML", "1"},
            {"FLTHTMLCode", "1"}}),
      news("Liste", "Liste",
           {{"SiteType", "1003"},
            {"SiteName", "Demo"},
            {"StartZeile", "1"},
            {"EndZeile", "3"},
            {"Style", "1012"},
            {"Refreshrate", "5"},
            {"FLTHTML", "1"},
            {"FLTHTMLCode", "1"}}),
      news("Freestyle", "Freestyle",
           {{"SiteType", "1004"},
            {"SiteName", "Demo"},
            {"StartZeile", "1"},
            {"EndZeile", "2"},
            {"KeyNode", "item"},
            {"Template", "<title> (<category>)%l"},
            {"Refreshrate", "5"},
            {"FLTHTML", "1"},
            {"FLTHTMLCode", "1"}}),
  };
}

// Needs a server that already has its port, because the feed address is written into the news
// settings. It stops at the first failed write and leaves in place what was written before.
bool Prepare(const std::string& folder, const FeedServer& server) {
  platform::FileSystem& files = platform::NativeFiles();
  const std::string xmltv = folder + "/xmltv";
  const std::string lumora = folder + "/plugins/Lumora";
  const std::string rendel = folder + "/plugins/Rendel";
  if (!files.CreateDirectories(xmltv) || !files.CreateDirectories(lumora) ||
      !files.CreateDirectories(rendel)) {
    return false;
  }
  const std::string grabber = xmltv + "/stand_in_grabber.py";
  // The script has to exist before it can be made runnable, so the order of these tests matters.
  if (!files.WriteFileAtomic(grabber, kStandInGrabberScript) || !platform::MakeRunnable(grabber) ||
      !files.WriteFileAtomic(xmltv + "/xmltv.dtd", kPlaceholderDtd)) {
    return false;
  }
  // A fresh start every time, so the download is seen from its beginning.
  files.RemoveFile(xmltv + "/guide.xml");
  // The old settings go before the loop below writes the meters, or entries from an earlier run
  // could survive. The result is ignored because on a first run there is nothing to remove.
  files.RemoveFile(folder + "/" + kSettingsFileName);
  if (!files.WriteFileAtomic(lumora + "/TV.mdb", "")) return false;

  const std::string sites = rendel + "/Rendel2.ini";
  files.RemoveFile(sites);
  // The address is taken from the running server, so the entry is written again on each start.
  if (!platform::WriteProfileString(sites, "Sites", "Demo", server.Address("/demo.xml"))) {
    return false;
  }
  for (const DemoMeter& meter : DemoMeters()) {
    if (!WriteMeterDefinition(SettingsPath(folder), meter.definition, meter.keys)) return false;
  }
  return true;
}

// The download meter alone until the guide is imported: the other meters' first calls would
// otherwise read an empty guide (the progress meters then count minutes from day 0). False when
// the user quit first or the import did not come in time.
bool ImportFirst(MeterRunner& runner, const std::string& folder, const DemoOptions& options,
                 bool* quit) {
  // Held before the loop starts, so that the download meter at index 0 is the one that runs.
  for (size_t i = 1; i < runner.size(); ++i) runner.SetHeld(i, true);
  const bool terminal = platform::IsTerminal(platform::kStandardOutput);
  LoopOptions loop;
  loop.quit_key = !options.snapshot && platform::IsTerminal(platform::kStandardInput);
  // Widened before multiplying, so the product is formed in 64 bits: 90 seconds become 90000 ms. A
  // live run gets no time limit here.
  if (options.snapshot) loop.run_for_ms = static_cast<uint64_t>(options.timeout_s) * 1000u;
  bool imported = false;
  // Returning false ends the loop. The status is tested on each round, even when nothing changed,
  // while drawing waits for a change.
  loop.on_round = [&](const std::vector<size_t>& changed) {
    const std::string& status = runner.text(0);
    imported = status == kDownloadDone || status == kGuideCurrent;
    if (!options.snapshot && !changed.empty()) {
      // The escape codes move the cursor home and clear the screen. When output goes to a file or
      // pipe they are left out and the frames follow one another.
      std::string out = terminal ? "\x1b[H\x1b[2J" : "";
      out += "meterhost demo  " + folder + (loop.quit_key ? "  (q quits)" : "") + "\n\n";
      out += "[" + runner.definition(0).label + "]\n  " + DisplayText(status, false) + "\n\n";
      out += "(the other meters start once the guide is imported)\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
      std::fflush(stdout);
    }
    return !imported;
  };
  RunLoop(runner, loop);
  // Released after a timeout too, since a snapshot still calls these meters. In a live run an end
  // without import counts as quitting.
  for (size_t i = 1; i < runner.size(); ++i) runner.SetHeld(i, false);
  *quit = !imported && !options.snapshot;
  return imported;
}

// Gives 0 when the user quits during the import, 1 for a snapshot whose import came too late, and
// otherwise 0 for a snapshot or the loop's own result.
int RunDemo(MeterRunner& runner, const std::string& folder, const DemoOptions& options) {
  bool quit = false;
  const bool imported = ImportFirst(runner, folder, options, &quit);
  if (quit) return 0;
  if (options.snapshot) {
    const uint64_t now = MeterRunner::NowMs();
    // Index 0 is left out because the download meter has already had its turn in ImportFirst. The
    // rest share one time stamp.
    for (size_t i = 1; i < runner.size(); ++i) runner.Call(i, now);
    // Printed even when the import timed out; the message then goes to standard error, so standard
    // output holds just the meters.
    const std::string out = RenderSnapshot(runner);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!imported) {
      std::fprintf(stderr, "meterhost: the guide was not imported within %d s\n",
                   options.timeout_s);
      return 1;
    }
    return 0;
  }
  LoopOptions loop;
  loop.quit_key = platform::IsTerminal(platform::kStandardInput);
  const bool terminal = platform::IsTerminal(platform::kStandardOutput);
  loop.on_round = [&](const std::vector<size_t>& changed) {
    // Returning true keeps the loop going; a round without changes skips the redraw.
    if (changed.empty()) return true;
    std::string out = terminal ? "\x1b[H\x1b[2J" : "";
    out += "meterhost demo  " + folder + (loop.quit_key ? "  (q quits)" : "") + "\n\n";
    out += RenderSnapshot(runner);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return true;
  };
  return RunLoop(runner, loop);
}

}  // namespace

// The context is taken by value, so the folder can be replaced here without affecting the caller.
int DemoCommand(HostContext context, const DemoOptions& options) {
  context.folder = AbsolutePath(options.folder.empty() ? DefaultDemoFolder() : options.folder);
  // The demo keeps its own registry, so a real host setup is never touched.
  if (const char* registry = std::getenv("HOST_REGISTRY"); registry == nullptr || !*registry) {
    // Set before the first runner starts. A value the user has already given is kept, and an empty
    // one counts as unset.
    platform::SetEnvironment("HOST_REGISTRY", context.folder + "/registry.ini");
  }
  // Lives until the function returns, so it outlasts both runners and the news meters can fetch
  // from it throughout.
  FeedServer server(kDemoFeed, "application/rss+xml; charset=utf-8");
  // Port 0 means the server did not get a port to listen on.
  if (server.port() == 0) {
    std::fprintf(stderr, "meterhost: cannot serve the demo feed on 127.0.0.1\n");
    return 1;
  }
  if (!Prepare(context.folder, server)) {
    std::fprintf(stderr, "meterhost: cannot set up the demo folder %s\n", context.folder.c_str());
    return 1;
  }
  std::vector<MeterDefinition> meters;
  for (const DemoMeter& meter : DemoMeters()) meters.push_back(meter.definition);

  AdoptDescendants();
  InstallSignalHandlers();
  int code = 0;
  RunnerOptions runner_options{context.folder, context.plugin_folder, context.state_answer};
  std::string error;
  {
    // The guide database gets its tables on the plug-in's first open; the settings follow before
    // the meters start, since the plug-in reads them once.
    MeterDefinition probe{"probe", "tvguide", "GetSendung", 60000, ""};
    // The inner block ends this runner before the settings are written, so the meters below start
    // with a new one.
    auto runner = MeterRunner::Start(runner_options, {probe}, &error);
    if (!runner) {
      std::fprintf(stderr, "meterhost: %s\n", error.c_str());
      return 1;
    }
    runner->Call(0, MeterRunner::NowMs());
  }
  if (!FillGuideSettings(GuideDatabasePath(context.folder), context.folder + "/xmltv/",
                         context.folder + "/xmltv/stand_in_grabber.py")) {
    std::fprintf(stderr, "meterhost: cannot write the demo guide settings\n");
    return 1;
  }
  {
    // Switched on after the probe, which therefore ran without it.
    runner_options.threaded = true;
    auto runner = MeterRunner::Start(runner_options, meters, &error);
    if (!runner) {
      std::fprintf(stderr, "meterhost: %s\n", error.c_str());
      return 1;
    }
    // The runner is lent to RunDemo first and then handed over to EndRun together with the exit
    // code; it must not be used after that.
    code = RunDemo(*runner, context.folder, options);
    return EndRun(std::move(runner), code);
  }
}

}  // namespace host
