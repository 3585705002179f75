// A plug-in library opened and its exports bound by name.
#ifndef HOST_RUNNER_PLUGIN_LOADER_H_
#define HOST_RUNNER_PLUGIN_LOADER_H_

#include <optional>
#include <string>

#include "include/meter_plugin.h"
#include "platform/library.h"

namespace host {

struct PluginExports {
  SetHostCallbackFn sethostcallback = nullptr;
  DllTypeFn dlltype = nullptr;
  TextFn init = nullptr;
  GetParamFn getparam = nullptr;
  GetInfoFn getinfo = nullptr;  // TV guide only
  DllStartupFn dllstartup = nullptr;
  MeterIdFn dllshutdown = nullptr;
  PasteMeterFn pastemeter = nullptr;
  ConfigureFn configure = nullptr;
  SourceConfigureFn source_configure = nullptr;
  SettingsFn src_load_settings = nullptr;
  SettingsFn src_save_settings = nullptr;
  TextFn actionsprovided = nullptr;  // TV guide only
  ActionFn action = nullptr;         // TV guide only
};

class LoadedPlugin {
 public:
  // Opens the library and binds its exports; nullopt with a message in *error when the file
  // cannot be loaded or lacks one of the exports every plug-in has.
  static std::optional<LoadedPlugin> Open(const std::string& path, std::string* error);

  LoadedPlugin(LoadedPlugin&&) noexcept = default;
  LoadedPlugin& operator=(LoadedPlugin&&) noexcept = default;
  ~LoadedPlugin() = default;

  const PluginExports& exports() const { return exports_; }
  // The meter function of that name, or null when the library does not export it.
  MeterFunctionFn MeterFunction(const std::string& name) const;
  // The function names the plug-in lists in init.
  bool OffersFunction(const std::string& name) const;
  const std::string& path() const { return path_; }

 private:
  LoadedPlugin(std::string path, platform::Library library);

  std::string path_;
  platform::Library library_;
  PluginExports exports_;
};

}  // namespace host

#endif  // HOST_RUNNER_PLUGIN_LOADER_H_
