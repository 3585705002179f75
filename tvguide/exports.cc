// The exported interface of the TV guide plug-in: each export finds the plug-in and the meter
// and forwards to the internal function of the same name.
#include <memory>
#include <string>

#include "common/runtime_release.h"
#include "common/shielded.h"
#include "include/meter_plugin.h"
#include "platform/automation_collection.h"
#include "platform/library_unload.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/dialogs/guide_dialogs.h"
#include "tvguide/meters/download_meter.h"
#include "tvguide/meters/progress_meter.h"
#include "tvguide/meters/show_meter.h"
#include "tvguide/plugin/meter_settings.h"
#include "tvguide/plugin/plugin.h"
#include "tvguide/plugin_testing.h"
#include "tvguide/update/guide_import_call.h"
#include "tvguide/update/process_watch.h"

namespace tvguide {
namespace {

using common::Shielded;
using common::TextArg;

// Destroyed last at unload: the libraries', the runtime's and the thread runtime's own set-up.
struct LibraryRelease {
  // Runs once, when the static in ReleaseLast is destroyed; by then the plug-in and the services
  // are gone, so their destructors can still use the libraries released here.
  ~LibraryRelease() {
    ReleaseDatabaseLibrary();
    ReleaseGuideImport();
    common::ReleaseRuntime();
    platform::ReleaseThreadStateAtUnload();
  }
};

// Made before the services and the plug-in, so that it is destroyed after both.
void ReleaseLast() { static LibraryRelease release; }

// Created by library start; its destruction at unload (or exit) is library stop, which
// releases the table. A destructor function of its own would run after it and free it twice.
std::unique_ptr<Plugin>& PluginHolder() {
  // Function-local statics are destroyed in reverse order of construction, so this must come
  // before holder. ResetPluginForTesting gets here without ThePlugin, which is why the call is
  // repeated.
  ReleaseLast();
  static std::unique_ptr<Plugin> holder;
  return holder;
}

Plugin& ThePlugin() {
  // Leaving this to PluginHolder would construct the release after the services, and so destroy it
  // before them.
  ReleaseLast();
  // The services first, so they outlive the plug-in when statics are released at unload.
  platform::Platform& services = platform::NativePlatform();
  auto& holder = PluginHolder();
  // If the constructor throws, holder stays empty and the next call tries again. A plug-in put in
  // place by ResetPluginForTesting is kept.
  if (!holder) holder = std::make_unique<Plugin>(services);
  return *holder;
}

// One text per text-returning export, valid until that export's next call.
std::string& ReturnedText(int which) {
  // Static, so that a c_str() pointer still points at live memory after the export has returned.
  // The index must be 0 to 3.
  static std::string texts[4];
  return texts[which];
}

// Runs when the library is loaded, before the host can call an export. ThePlugin relies on
// function-local statics, so the initialisation order of namespace-scope objects does not matter
// here.
__attribute__((constructor)) void LibraryStart() {
  common::ShieldedVoid([] { ThePlugin(); });
}

}  // namespace

// The new plug-in is built before the old one is destroyed. References obtained earlier dangle
// afterwards, while the exports pick up the new one at their next call.
Plugin& ResetPluginForTesting(platform::Platform& platform) {
  PluginHolder() = std::make_unique<Plugin>(platform);
  return *PluginHolder();
}

// The instance the exports use; if there is none yet, it is created on the native platform.
Plugin& PluginForTesting() { return ThePlugin(); }

}  // namespace tvguide

using tvguide::ThePlugin;

#ifndef _WIN32
PLUGIN_EXPORT void METER_CALL sethostcallback(HostCallback callback) {
  common::ShieldedVoid([&] { ThePlugin().platform.host.SetCallback(callback); });
}
#endif

PLUGIN_EXPORT int32_t METER_CALL dlltype(void) { return 5; }

// The names, separated by '|', match exports below, and source_configure compares against the
// first two; a rename has to change all of these places.
PLUGIN_EXPORT const char* METER_CALL init(void) { return "GetSendung|ShowInProgress|Download"; }

PLUGIN_EXPORT const char* METER_CALL getparam(const char*) { return ""; }

PLUGIN_EXPORT const char* METER_CALL getinfo(int32_t index) {
  return common::Shielded<const char*>("", [&] {
    std::string& text = tvguide::ReturnedText(0);
    // Copied into the static text first, because a pointer into GetInfo's own result would not
    // outlive this call.
    text = tvguide::GetInfo(ThePlugin(), index);
    return text.c_str();
  });
}

PLUGIN_EXPORT int32_t METER_CALL dllstartup(intptr_t host_window, int32_t) {
  return common::Shielded<int32_t>(0,
                                   [&] { return tvguide::StartMeter(ThePlugin(), host_window); });
}

// Releases nothing: the plug-in lives until its holder is destroyed, so a later dllstartup finds
// the same plug-in with its state.
PLUGIN_EXPORT int32_t METER_CALL dllshutdown(int32_t) { return 0; }

PLUGIN_EXPORT int32_t METER_CALL pastemeter(int32_t source_meter_id, int32_t target_meter_id) {
  return common::Shielded<int32_t>(0, [&] {
    tvguide::PasteMeter(ThePlugin(), source_meter_id, target_meter_id);
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL configure(void) {
  return common::Shielded<int32_t>(0, [&] {
    tvguide::ShowConfigurationDialog(ThePlugin());
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL source_configure(int32_t meter_id, const char* function_name) {
  return common::Shielded<int32_t>(0, [&] {
    tvguide::Plugin& plugin = ThePlugin();
    // An id without a slot returns here, before CurrentMeterId changes.
    if (plugin.FindSlot(meter_id) == nullptr) return 0;
    // The dialogs below receive only the plug-in, so the meter has to be set before they open.
    plugin.CurrentMeterId = meter_id;
    const std::string_view name = common::TextArg(function_name);
    // The comparison is exact, including case. "Download" and unknown names match neither line, so
    // no dialog opens.
    if (name == "GetSendung") tvguide::ShowSendungDialog(plugin);
    if (name == "ShowInProgress") tvguide::ShowProgressDialog(plugin);
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL src_load_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section) {
  return common::Shielded<int32_t>(0, [&] {
    tvguide::Plugin& plugin = ThePlugin();
    if (plugin.FindSlot(meter_id) == nullptr) return 0;
    // Path and section go in as strings of their own rather than views of the host's buffers.
    // CurrentMeterId is not set here.
    tvguide::LoadMeterSettings(plugin, meter_id, std::string(common::TextArg(settings_path)),
                               std::string(common::TextArg(section)));
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL src_save_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section) {
  return common::Shielded<int32_t>(0, [&] {
    tvguide::Plugin& plugin = ThePlugin();
    if (plugin.FindSlot(meter_id) == nullptr) return 0;
    tvguide::SaveMeterSettings(plugin, meter_id, std::string(common::TextArg(settings_path)),
                               std::string(common::TextArg(section)));
    return 0;
  });
}

PLUGIN_EXPORT const char* METER_CALL GetSendung(int32_t meter_id) {
  return common::Shielded<const char*>("", [&]() -> const char* {
    tvguide::Plugin& plugin = ThePlugin();
    if (plugin.FindSlot(meter_id) == nullptr) return "";
    return tvguide::GetSendung(plugin, meter_id);
  });
}

PLUGIN_EXPORT const char* METER_CALL ShowInProgress(int32_t meter_id) {
  return common::Shielded<const char*>("", [&]() -> const char* {
    tvguide::Plugin& plugin = ThePlugin();
    if (plugin.FindSlot(meter_id) == nullptr) return "";
    return tvguide::ShowInProgress(plugin, meter_id);
  });
}

PLUGIN_EXPORT const char* METER_CALL Download(int32_t meter_id) {
  return common::Shielded<const char*>("", [&]() -> const char* {
    tvguide::Plugin& plugin = ThePlugin();
    // This test meets the precondition of tvguide::Download, which dereferences the slot without
    // checking it. The returned pointer is the slot's own OutputText, not a copy.
    if (plugin.FindSlot(meter_id) == nullptr) return "";
    return tvguide::Download(plugin, meter_id);
  });
}

// The number is the one action() compares with; both have to change together.
PLUGIN_EXPORT const char* METER_CALL actionsprovided(void) { return "5001|"; }

PLUGIN_EXPORT int32_t METER_CALL action(intptr_t, intptr_t action_id, intptr_t, intptr_t, intptr_t,
                                        intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                        intptr_t) {
  return common::Shielded<int32_t>(0, [&] {
    // The dialog, the search and the message box all run inside this call. Other ids do nothing,
    // and the result is 0 either way, so it does not tell whether an action ran.
    if (action_id == 5001) tvguide::ShowSearchDialog(ThePlugin());
    return 0;
  });
}

#ifdef _WIN32
// Exported under one name on both platforms, with parameter types that differ. Neither variant
// touches the plug-in.
PLUGIN_EXPORT int32_t METER_CALL WBEMCOLLECTION_ENUMERATE(void* collection, void** items) {
  return common::Shielded<int32_t>(
      0, [&] { return platform::EnumerateOleCollection(collection, items); });
}
#else
PLUGIN_EXPORT int32_t METER_CALL WBEMCOLLECTION_ENUMERATE(MeterCollection* collection,
                                                          MeterVariantArray* items) {
  return common::Shielded<int32_t>(
      0, [&] { return tvguide::WbemCollectionEnumerate(collection, items); });
}
#endif

PLUGIN_EXPORT int32_t METER_CALL DELREGKEY(intptr_t* root, const char** key_path) {
  return common::Shielded<int32_t>(0, [&] {
    if (root == nullptr || key_path == nullptr) return 0;
    std::string path(common::TextArg(*key_path));
    // A path of 300 characters is cut to its first 254; the open and the delete both use the cut
    // path.
    if (path.size() > 254) path.resize(254);
    platform::Registry& registry = ThePlugin().platform.registry;
    // A key that cannot be opened gives 0, as null arguments do, and no delete is attempted.
    if (!registry.OpenKey(*root, path)) return 0;
    return registry.DeleteKey(*root, path);
  });
}
