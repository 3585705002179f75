/*
 * Tests the folder, the guide database and the display a command depends on, each by using it as
 * far as needed: path facts first, then a real query or a real load of the dialog module. A check
 * that fails stores one sentence through Set and returns false; one that passes leaves the problem
 * text untouched. The checks share no state. IsGuidePlugin recognises the guide plug-in by name or
 * library file, and UsesGuide applies that to a list of meters.
 */
#include "host/setup/preflight.h"

#include <sqlite3.h>

#include <cstdlib>

#include "platform/file_checks.h"
#include "platform/gtk_backend.h"
#include "platform/library.h"

namespace host {
namespace {

// Returns false in every case, so a check can store its message and fail in one statement. The
// problem pointer must not be null.
bool Set(std::string* problem, std::string text) {
  *problem = std::move(text);
  return false;
}

// A variable that is set but empty counts as not set.
bool HasValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool CheckHostFolder(const std::string& folder, std::string* problem) {
  const std::optional<platform::PathFacts> facts = platform::PathFactsOf(folder);
  if (!facts) {
    return Set(problem,
               "the host folder " + folder + " does not exist (create it with 'meterhost init')");
  }
  if (facts->kind != platform::PathKind::kFolder)
    return Set(problem, "the host folder " + folder + " is no folder");
  return true;
}

bool CheckGuideDatabase(const std::string& folder, std::string* problem) {
  const std::string path = folder + "/plugins/Lumora/TV.mdb";
  const std::optional<platform::PathFacts> facts = platform::PathFactsOf(path);
  if (!facts) {
    return Set(problem,
               "the guide database " + path + " does not exist (create it with 'meterhost init')");
  }
  if (facts->kind != platform::PathKind::kFile) {
    return Set(problem, "the guide database " + path + " is no file");
  }
  if (facts->size == 0) return true;
  sqlite3* db = nullptr;
  // Opened read-only, so the check neither creates nor changes the file.
  int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // Filled by the query below. {2, 3} is a guide database with one extra table and passes, {0, 0}
  // has no tables yet and passes, {0, 3} belongs to another program and is refused.
  int tables[2] = {0, 0};  // the guide's, any
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    // Reads the schema: a file that is no database, or whose first pages are damaged, fails.
    result = sqlite3_exec(
        db,
        "SELECT count(CASE WHEN lower(name) IN ('config', 'template', 'favorit', 'sender', "
        "'tvdaten', 'emptys', 'emptyt') THEN 1 END), count(*) FROM sqlite_master "
        "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        [](void* out, int, char** values, char**) {
          // The query has aggregates and no GROUP BY, so it gives one row and this runs once.
          for (int i = 0; i < 2; ++i)
            static_cast<int*>(out)[i] = values[i] ? std::atoi(values[i]) : 0;
          return 0;
        },
        tables, nullptr);
  }
  // Copied before the close, because SQLite's message belongs to the connection. The handle is
  // null only when SQLite could not allocate it.
  const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close_v2(db);
  // Another program's database is never given the guide's tables.
  if (result == SQLITE_OK && tables[0] == 0 && tables[1] > 0) {
    return Set(problem, "the guide database " + path +
                            " is another program's database (its tables are not the guide's); "
                            "move it away and run 'meterhost init' for a new one");
  }
  // Busy or locked means that another connection is using the file, which is no sign of damage, so
  // it passes.
  if (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED) return true;
  return Set(problem, "the guide database " + path + " cannot be read (" + reason +
                          "); move it away and run 'meterhost init' for a new one");
}

bool IsGuidePlugin(const std::string& plugin) {
  const std::string file = "Lumorav2.1.so";
  // Matches the short name or a path ending in the library's file name. The size test comes first
  // because the subtraction would wrap around for a shorter text.
  return plugin == "tvguide" ||
         (plugin.size() >= file.size() &&
          plugin.compare(plugin.size() - file.size(), file.size(), file) == 0);
}

bool UsesGuide(const std::vector<MeterDefinition>& meters) {
  for (const MeterDefinition& meter : meters) {
    if (IsGuidePlugin(meter.plugin)) return true;
  }
  return false;
}

bool CheckDisplay(const std::string& plugin_folder, std::string* problem) {
  if (!HasValue("DISPLAY") && !HasValue("WAYLAND_DISPLAY")) {
    return Set(problem,
               "the dialogs need a display, and neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // The module the plug-ins load from their own folder; never unloaded, as they keep it too.
  const std::string module = plugin_folder + "/" + platform::kGtkModuleName;
  // A build on a machine without GTK's development files leaves the module out silently.
  if (!platform::PathFactsOf(module)) {
    return Set(problem, "the dialog module " + module +
                            " is missing: meterhost was built without GTK 3; install libgtk-3-dev"
                            " (scripts/install-deps.sh install) and build and install again");
  }
  std::optional<platform::Library> library =
      platform::Library::Open(module, nullptr, platform::Library::Lifetime::kResident);
  using Entry = platform::GtkBackend* (*)();
  // A module that does not open, lacks the entry function or returns no backend ends as the same
  // null, and so as one message.
  auto entry = library ? library->Function<Entry>(platform::kGtkModuleEntry) : nullptr;
  platform::GtkBackend* backend = entry == nullptr ? nullptr : entry();
  if (backend == nullptr) return Set(problem, "the dialog module " + module + " cannot be loaded");
  if (!backend->Available()) return Set(problem, "the dialogs cannot open the display");
  return true;
}

}  // namespace host
