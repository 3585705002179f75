// A host for both plug-ins, built for Linux and for Windows from this one file: loads the
// libraries from a plug-in folder the way the host does, answers the host messages, sets up a
// host folder with a guide database, a stand-in grabber and a feed served on 127.0.0.1, calls
// every kind of meter and prints their texts. Run on both systems with the same guide and feed,
// the two outputs must be the same (tests/scenario/compare_hosts.py).
//
//   scenario_host PLUGIN_FOLDER HOST_FOLDER GUIDE_FILE FEED_FILE [PICTURE_FOLDER]
//
// On Windows the host is a real window on a message loop, the meters are called on a timer, and
// with PICTURE_FOLDER every dialog is opened, saved as a PNG picture and closed.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/meter_plugin.h"
#include "tests/scenario/scenario_platform.h"

namespace scenario {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool WriteFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// A meter text on one line: controls and bytes above 126 as \xHH, the backslash doubled.
std::string Escaped(const char* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7e) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Plugin {
  Library library;
  DllStartupFn dllstartup = nullptr;
  SettingsFn src_load_settings = nullptr;
  ConfigureFn configure = nullptr;
  SourceConfigureFn source_configure = nullptr;

  bool Load(const std::string& path) {
    if (!library.Open(path)) return false;
    dllstartup = library.Get<DllStartupFn>("dllstartup");
    src_load_settings = library.Get<SettingsFn>("src_load_settings");
    configure = library.Get<ConfigureFn>("configure");
    source_configure = library.Get<SourceConfigureFn>("source_configure");
    return dllstartup != nullptr && src_load_settings != nullptr && configure != nullptr &&
           source_configure != nullptr;
  }
};

struct Meter {
  std::string name;
  Plugin* plugin;
  MeterFunctionFn function;
  std::vector<std::pair<std::string, std::string>> settings;
  int32_t id = 0;
};

// Config rows, templates and favourites, as the configuration dialog stores them.
bool FillGuideSettings(const std::string& database, const std::string& xmltv_folder,
                       const std::string& grabber) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  const std::vector<std::pair<std::string, std::string>> config = {
      {"20001", xmltv_folder},
      {"20002", "2"},
      {"20003", "GMT"},
      {"20004", grabber},
      {"20005", "--days 2 --output <$guide.xml>"},
      {"20006", " (!)"},
      {"20007", "20:15"}};
  bool ok =
      sqlite3_exec(db, "BEGIN; DELETE FROM Config; DELETE FROM Template; DELETE FROM Favorit;",
                   nullptr, nullptr, nullptr) == SQLITE_OK;
  auto insert = [&](const char* sql, const std::vector<std::string>& values) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    for (size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(), -1,
                        SQLITE_TRANSIENT);
    }
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
  };
  for (const auto& [number, value] : config) {
    ok = ok && insert("INSERT INTO Config (FN, Wert) VALUES (?, ?)", {number, value});
  }
  ok = ok && insert("INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)",
                    {"Kurz", "[Showstart] [Titel]%l"});
  ok = ok &&
       insert("INSERT INTO Template (Template, TemplateValue) VALUES (?, ?)",
              {"Lang", "[Showstart]-[Showende] [Titel] ([Categorie], [Showl\xC3\xA4nge] min)%l"});
  ok = ok && insert("INSERT INTO Favorit (Fav) VALUES (?)", {"Tatort"});
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close_v2(db);
  return ok;
}

// Every meter kind of both plug-ins with the settings a user would give them.
std::vector<Meter> MetersOf(Plugin& guide, Plugin& news) {
  auto guide_fn = [&](const char* name) { return guide.library.Get<MeterFunctionFn>(name); };
  auto news_fn = news.library.Get<MeterFunctionFn>("GetNews");

  const std::vector<std::pair<std::string, std::string>> show = {
      {"Sender", "1"}, {"v", "1"}, {"b", "3"}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto keys = show;
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  auto news_keys = [](std::string style, std::string start, std::string end) {
    return std::vector<std::pair<std::string, std::string>>{
        {"SiteType", "1003"}, {"SiteName", "Demo"}, {"StartZeile", start}, {"EndZeile", end},
        {"Style", style},     {"Refreshrate", "5"}, {"FLTHTML", "1"},      {"FLTHTMLCode", "1"}};
  };
  return {
      {"Download", &guide, guide_fn("Download"), {}},
      {"AbJetzt", &guide, guide_fn("GetSendung"), with({{"TP", "1003"}, {"Template", "Kurz"}})},
      {"AbPrimetime", &guide, guide_fn("GetSendung"), with({{"TP", "1004"}, {"Template", "Lang"}})},
      {"Gelaufen", &guide, guide_fn("ShowInProgress"), {{"Sender", "1"}, {"LZRZ", "1014"}}},
      {"Rest", &guide, guide_fn("ShowInProgress"), {{"Sender", "1"}, {"LZRZ", "1015"}}},
      {"Prozent", &guide, guide_fn("ShowInProgress"), {{"Sender", "1"}, {"LZRZ", "1016"}}},
      {"RestProzent", &guide, guide_fn("ShowInProgress"), {{"Sender", "1"}, {"LZRZ", "1017"}}},
      {"News", &news, news_fn, news_keys("0", "1", "1")},
      {"Ticker", &news, news_fn, news_keys("1011", "1", "4")},
      {"Liste", &news, news_fn, news_keys("1012", "1", "3")},
      {"Freestyle",
       &news,
       news_fn,
       {{"SiteType", "1004"},
        {"SiteName", "Demo"},
        {"StartZeile", "1"},
        {"EndZeile", "2"},
        {"KeyNode", "item"},
        {"Template", "<title> (<category>)%l"},
        {"Refreshrate", "5"},
        {"FLTHTML", "1"},
        {"FLTHTMLCode", "1"}}},
  };
}

// The guide plug-in makes the database's tables on its first open; the settings follow, and
// the plug-in is loaded afresh afterwards to read them, as a host started later would.
bool CreateGuideDatabase(Host& host, const std::string& library, const std::string& database,
                         const std::string& xmltv, const std::string& grabber) {
  {
    Plugin first;
    if (!first.Load(library)) {
      std::fprintf(stderr, "scenario_host: cannot load %s\n", library.c_str());
      return false;
    }
    host.Attach(first.library);
    auto get_sendung = first.library.Get<MeterFunctionFn>("GetSendung");
    if (get_sendung == nullptr) return false;
    get_sendung(first.dllstartup(host.window(), 0));
  }
  if (!FillGuideSettings(database, xmltv, grabber)) {
    std::fprintf(stderr, "scenario_host: cannot write the guide settings\n");
    return false;
  }
  return true;
}

// Imports the guide through the download meter, then waits for the news meters' texts and
// prints every meter's text; false when the import did not happen.
bool ShowTexts(Host& host, std::vector<Meter>& meters) {
  // The grabber runs in the foreground (the host answers 0), so a few calls import the guide.
  std::string status;
  bool imported = false;
  host.Every(100, 300, [&] {
    status = meters[0].function(meters[0].id);
    imported = status == "Download abgeschlossen" || status == "Daten sind noch aktuell";
    return !imported;
  });
  if (!imported) {
    std::fprintf(stderr, "scenario_host: no import; the download meter says \"%s\"\n",
                 Escaped(status.c_str()).c_str());
    return false;
  }
  // A news meter fetches when its call finds the feed due, and tells the host (40052) of a new
  // text.
  host.Every(100, 300, [&] {
    bool all = true;
    for (const Meter& meter : meters) {
      if (meter.plugin == meters[0].plugin) continue;
      const char* text = meter.function(meter.id);
      all = all && text != nullptr && *text != '\0';
    }
    return !all;
  });
  for (size_t i = 1; i < meters.size(); ++i) {
    std::printf("%s=%s\n", meters[i].name.c_str(),
                Escaped(meters[i].function(meters[i].id)).c_str());
  }
  std::fflush(stdout);
  return true;
}

int Run(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: scenario_host PLUGIN_FOLDER HOST_FOLDER GUIDE_FILE FEED_FILE "
                 "[PICTURE_FOLDER]\n");
    return 2;
  }
  const std::string plugins = argv[1];
  const std::string folder = argv[2];
  const std::string guide_source = argv[3];
  const std::string feed = ReadFile(argv[4]);
  const std::string pictures = argc > 5 ? argv[5] : "";

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  const std::string sep(1, kSeparator);
  const std::string xmltv = folder + sep + "xmltv" + sep;
  const std::string lumora = folder + sep + "plugins" + sep + "Lumora";
  const std::string rendel = folder + sep + "plugins" + sep + "Rendel";
  std::filesystem::create_directories(xmltv);
  std::filesystem::create_directories(lumora);
  std::filesystem::create_directories(rendel);
  const std::string grabber = WriteStandInGrabber(xmltv, guide_source);
  if (grabber.empty() || !WriteFile(xmltv + "xmltv.dtd", "<!ELEMENT tv ANY>\n") ||
      !WriteFile(lumora + sep + "TV.mdb", "")) {
    std::fprintf(stderr, "scenario_host: cannot set up %s\n", folder.c_str());
    return 1;
  }
  FeedServer server(feed);
  if (server.port() == 0) {
    std::fprintf(stderr, "scenario_host: cannot serve the feed\n");
    return 1;
  }
  const std::string site_file = rendel + sep + "Rendel2.ini";
  WriteFile(site_file,
            "[Sites]\r\nDemo=http://127.0.0.1:" + std::to_string(server.port()) + "/feed.xml\r\n");

  Host host(folder);
  if (!host.Start()) {
    std::fprintf(stderr, "scenario_host: no host window\n");
    return 1;
  }
  if (!CreateGuideDatabase(host, plugins + sep + kGuideLibrary, lumora + sep + "TV.mdb", xmltv,
                           grabber)) {
    return 1;
  }
  Plugin guide;
  Plugin news;
  if (!guide.Load(plugins + sep + kGuideLibrary) || !news.Load(plugins + sep + kNewsLibrary)) {
    std::fprintf(stderr, "scenario_host: cannot load the plug-ins from %s\n", plugins.c_str());
    return 1;
  }
  host.Attach(guide.library);
  host.Attach(news.library);
  std::vector<Meter> meters = MetersOf(guide, news);
  const std::string settings = folder + sep + "host.ini";
  std::string ini;
  for (const Meter& meter : meters) {
    ini += "[" + meter.name + "]\r\n";
    for (const auto& [key, value] : meter.settings) ini += key + "=" + value + "\r\n";
  }
  WriteFile(settings, ini);

  for (Meter& meter : meters) {
    if (meter.function == nullptr) {
      std::fprintf(stderr, "scenario_host: %s has no meter function\n", meter.name.c_str());
      return 1;
    }
    meter.id = meter.plugin->dllstartup(host.window(), 0);
    meter.plugin->src_load_settings(meter.id, settings.c_str(), meter.name.c_str());
  }
  host.Pump();

  if (!ShowTexts(host, meters)) return 1;
  if (host.redraws() == 0) std::fprintf(stderr, "scenario_host: the news plug-in never redrew\n");

  int code = host.redraws() == 0 ? 1 : 0;
  if (!pictures.empty())
    code |= RunDialogs(host, guide.library, news.library, meters[1].id, meters[3].id, meters[7].id,
                       pictures);
  return code;
}

}  // namespace
}  // namespace scenario

int main(int argc, char** argv) { return scenario::Run(argc, argv); }
