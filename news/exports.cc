// The exported interface of the news plug-in: each export finds the plug-in and forwards.
#include <memory>
#include <string>

#include "common/runtime_release.h"
#include "common/shielded.h"
#include "common/xml/xml_parse.h"
#include "include/meter_plugin.h"
#include "news/news_dialogs.h"
#include "news/news_meter.h"
#include "news/news_plugin.h"
#include "news/news_plugin_testing.h"
#include "news/site_list.h"
#include "platform/library_unload.h"

namespace news {
namespace {

// Destroyed last at unload: the libraries', the runtime's and the thread runtime's own set-up.
struct LibraryRelease {
  ~LibraryRelease() {
    common::ReleaseXmlLibraries();
    common::ReleaseRuntime();
    platform::ReleaseThreadStateAtUnload();
  }
};

// Made before the services and the plug-in, so that it is destroyed after both.
void ReleaseLast() { static LibraryRelease release; }

// Destroyed at library unload, which releases the documents and empties every table.
std::unique_ptr<Plugin>& PluginHolder() {
  // Repeated here because ResetPluginForTesting reaches the holder without going through
  // ThePlugin. Function statics are destroyed in reverse order of construction, so the release
  // object has to exist before holder does.
  ReleaseLast();
  static std::unique_ptr<Plugin> holder;
  return holder;
}

Plugin& ThePlugin() {
  // Has to come before the services are fetched: the call inside PluginHolder would be too late to
  // make the release object older than they are.
  ReleaseLast();
  // The services first, so they outlive the plug-in when statics are released at unload.
  platform::Platform& services = platform::NativeNetworkPlatform();
  auto& holder = PluginHolder();
  // The first export that needs the plug-in builds it; init, dlltype and getparam answer without
  // it. If the constructor throws, holder stays empty and the next call tries again.
  if (!holder) holder = std::make_unique<Plugin>(services);
  return *holder;
}

}  // namespace

Plugin& ResetPluginForTesting(platform::Platform& platform) {
  // The new plug-in is complete before the assignment destroys the old one. References to the old
  // one dangle from then on, and ThePlugin hands out the new one.
  PluginHolder() = std::make_unique<Plugin>(platform);
  return *PluginHolder();
}

Plugin& PluginForTesting() { return ThePlugin(); }

}  // namespace news

using news::ThePlugin;

#ifndef _WIN32
PLUGIN_EXPORT void METER_CALL sethostcallback(HostCallback callback) {
  // ThePlugin is called inside the lambda, so that building the plug-in on a first call is
  // shielded too; the other exports do the same.
  common::ShieldedVoid([&] { ThePlugin().platform.host.SetCallback(callback); });
}
#endif

// A single name, so no "|" is needed; source_configure compares against the same text. The literal
// lives as long as the library.
PLUGIN_EXPORT const char* METER_CALL init(void) { return "GetNews"; }

PLUGIN_EXPORT int32_t METER_CALL dlltype(void) { return 1; }

PLUGIN_EXPORT int32_t METER_CALL dllstartup(intptr_t host_window, int32_t) {
  // Ids start at 1, so the fallback 0 cannot be mistaken for a meter.
  return common::Shielded<int32_t>(0, [&] { return news::StartMeter(ThePlugin(), host_window); });
}

PLUGIN_EXPORT int32_t METER_CALL dllshutdown(int32_t meter_id) {
  return common::Shielded<int32_t>(0, [&] {
    // Ends one meter only: the plug-in stays in its holder until unload, even when no meter is
    // left.
    news::ShutdownMeter(ThePlugin(), meter_id);
    return 0;
  });
}

PLUGIN_EXPORT const char* METER_CALL getparam(const char*) { return nullptr; }

PLUGIN_EXPORT int32_t METER_CALL source_configure(int32_t meter_id, const char* function_name) {
  return common::Shielded<int32_t>(0, [&] {
    news::Plugin& plugin = ThePlugin();
    // An unknown id, another function name and a finished dialog all answer 0, so the caller
    // cannot tell them apart.
    if (plugin.FindSlot(meter_id) == nullptr) return 0;
    if (common::TextArg(function_name) == "GetNews") news::NewsSettingsDialog(plugin, meter_id);
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL src_load_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section) {
  return common::Shielded<int32_t>(0, [&] {
    // The id is passed on without the slot check of source_configure; what an unknown one means is
    // left to LoadNewsSettings.
    news::LoadNewsSettings(ThePlugin(), meter_id, std::string(common::TextArg(settings_path)),
                           std::string(common::TextArg(section)));
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL src_save_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section) {
  return common::Shielded<int32_t>(0, [&] {
    news::SaveNewsSettings(ThePlugin(), meter_id, std::string(common::TextArg(settings_path)),
                           std::string(common::TextArg(section)));
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL pastemeter(int32_t source_meter_id, int32_t target_meter_id) {
  return common::Shielded<int32_t>(0, [&] {
    news::PasteMeter(ThePlugin(), source_meter_id, target_meter_id);
    return 0;
  });
}

PLUGIN_EXPORT int32_t METER_CALL configure(void) {
  return common::Shielded<int32_t>(0, [&] {
    // No meter id comes in, so this dialog is for the plug-in as a whole, unlike the one
    // source_configure opens.
    news::DiskCacheDialog(ThePlugin());
    return 0;
  });
}

PLUGIN_EXPORT const char* METER_CALL GetNews(int32_t meter_id) {
  return common::Shielded<const char*>("", [&]() -> const char* {
    news::Plugin& plugin = ThePlugin();
    // A meter needs both a slot and an output to have a text. Without either the answer is the
    // same empty text as the fallback, not null.
    if (plugin.FindSlot(meter_id) == nullptr || plugin.FindOutput(meter_id) == nullptr) return "";
    return news::GetNews(plugin, meter_id);
  });
}
