/*
 * Opens a plug-in library and turns its exported names into typed function pointers. Open loads
 * the file, the constructor looks up the names, and Open then refuses the library if a required
 * one came back null. Meter functions are looked up later by name, and only when the plug-in's own
 * init list offers that name.
 */
#include "host/runner/plugin_loader.h"

#include <sstream>

namespace host {
namespace {

template <typename Fn>
void Bind(const platform::Library& library, const char* name, Fn& slot) {
  slot = library.Function<Fn>(name);
}

}  // namespace

LoadedPlugin::LoadedPlugin(std::string path, platform::Library library)
    : path_(std::move(path)), library_(std::move(library)) {
  // The parameter has been moved from by now, so the lookups must go through the member.
  const platform::Library& h = library_;
  Bind(h, "sethostcallback", exports_.sethostcallback);
  Bind(h, "dlltype", exports_.dlltype);
  Bind(h, "init", exports_.init);
  Bind(h, "getparam", exports_.getparam);
  Bind(h, "getinfo", exports_.getinfo);
  Bind(h, "dllstartup", exports_.dllstartup);
  Bind(h, "dllshutdown", exports_.dllshutdown);
  Bind(h, "pastemeter", exports_.pastemeter);
  Bind(h, "configure", exports_.configure);
  Bind(h, "source_configure", exports_.source_configure);
  Bind(h, "src_load_settings", exports_.src_load_settings);
  Bind(h, "src_save_settings", exports_.src_save_settings);
  Bind(h, "actionsprovided", exports_.actionsprovided);
  Bind(h, "action", exports_.action);
}

std::optional<LoadedPlugin> LoadedPlugin::Open(const std::string& path, std::string* error) {
  std::string reason;
  std::optional<platform::Library> library = platform::Library::Open(path, &reason);
  if (!library) {
    *error = "cannot load plug-in " + path + ": " + reason;
    return std::nullopt;
  }
  LoadedPlugin plugin(path, std::move(*library));
  const PluginExports& e = plugin.exports_;
  // The other exports may stay null, so a caller has to test those pointers before use.
  if (!e.sethostcallback || !e.dlltype || !e.init || !e.dllstartup || !e.dllshutdown ||
      !e.src_load_settings || !e.src_save_settings) {
    *error = path + " is not a meter plug-in (exports missing)";
    return std::nullopt;
  }
  return plugin;
}

MeterFunctionFn LoadedPlugin::MeterFunction(const std::string& name) const {
  if (!OffersFunction(name)) return nullptr;
  return library_.Function<MeterFunctionFn>(name);
}

// Calls into the plug-in each time, so it belongs on the thread that makes the library's other
// calls. Entries must match whole and with the same letter case: in "Clock|News", "News" is found
// but "New" is not.
bool LoadedPlugin::OffersFunction(const std::string& name) const {
  const char* list = exports_.init();
  if (list == nullptr) return false;
  std::stringstream names(list);
  std::string entry;
  while (std::getline(names, entry, '|')) {
    if (entry == name) return true;
  }
  return false;
}

}  // namespace host
