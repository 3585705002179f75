/*
 * Drives plug-in meters from load to unload. Start registers the host folder, loads the plug-ins,
 * looks up each meter's function and then creates the meters. From then on NextDue tells when to
 * come back, and CallDue calls what is due and reports the changed texts. A meter is known by its
 * index, and the window handle derived from it leads a redraw request back to the meter.
 */
#include "host/meter_runner.h"

#include <time.h>

#include "host/host_callback.h"
#include "platform/file_system.h"
#include "platform/posix/posix_services.h"
#include "platform/profile_file.h"

namespace host {
namespace {

constexpr char kHostKey[] = "Software\\Serious Samurize\\General";

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string PluginPath(const std::string& plugin, const std::string& plugin_folder) {
  if (plugin == "tvguide") return plugin_folder + "/Lumorav2.1.so";
  if (plugin == "news") return plugin_folder + "/Rendel2.so";
  return plugin;
}

bool RegisterHostFolder(const std::string& host_folder) {
  const std::string registry = platform::RegistryFilePath();
  const size_t slash = registry.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    platform::PosixFileSystem().CreateDirectories(registry.substr(0, slash));
  }
  // The folder is stored without a trailing slash: "/srv/demo/" becomes "/srv/demo", while "/"
  // stays. Reading it back must give the same text, so a write that reports success but does not
  // stick still yields false.
  const std::string folder = WithoutTrailingSlash(host_folder);
  return platform::WriteProfileString(registry, kHostKey, "DirPath", folder) &&
         platform::ReadProfileString(registry, kHostKey, "DirPath", "", 4096) == folder;
}

uint64_t MeterRunner::NowMs() {
  // The monotonic clock keeps due times valid when the system time is changed. 2 s and 500000000
  // ns give 2500.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

std::unique_ptr<MeterRunner> MeterRunner::Start(const RunnerOptions& options,
                                                const std::vector<MeterDefinition>& meters,
                                                std::string* error) {
  std::unique_ptr<MeterRunner> runner(new MeterRunner);
  runner->settings_path_ = SettingsPath(options.host_folder);
  SetHostAnswers(options.state_answer, options.host_folder);
  // The plug-ins find the host folder only through the registry.
  if (!RegisterHostFolder(options.host_folder)) {
    *error = "cannot write or read back the registry file " + platform::RegistryFilePath();
    return nullptr;
  }

  for (const MeterDefinition& definition : meters) {
    const std::string path = PluginPath(definition.plugin, options.plugin_folder);
    // Meters with the same path share this entry, so the library is opened and init() runs once
    // for all of them. The entry is a pointer, which keeps the address in Meter::plugin valid as
    // the map grows.
    auto& plugin = runner->plugins_[path];
    if (!plugin) {
      auto opened = LoadedPlugin::Open(path, error);
      if (!opened) return nullptr;
      plugin = std::make_unique<LoadedPlugin>(std::move(*opened));
      plugin->exports().sethostcallback(HostWindowProcedure());
      plugin->exports().init();
    }
    Meter meter;
    meter.definition = definition;
    meter.plugin = plugin.get();
    meter.function = plugin->MeterFunction(definition.function);
    if (meter.function == nullptr) {
      *error = "meter " + definition.name + ": " + path + " offers no meter function \"" +
               definition.function + "\"";
      return nullptr;
    }
    runner->meters_.push_back(std::move(meter));
  }
  // Each meter has its own window handle, so a redraw request names its meter.
  for (size_t i = 0; i < runner->meters_.size(); ++i) {
    Meter& meter = runner->meters_[i];
    // Handles start at 1: meter 0 gets 1, and TakeRedrawRequests subtracts the 1 again. Reordering
    // meters_ after this would send redraws to the wrong meter.
    meter.window = static_cast<intptr_t>(i + 1);
    meter.id = meter.plugin->exports().dllstartup(meter.window, 0);
    meter.plugin->exports().src_load_settings(meter.id, runner->settings_path_.c_str(),
                                              meter.definition.name.c_str());
  }
  return runner;
}

// dllshutdown is code inside the plug-ins, so these calls have to come before plugins_ lets go of
// them.
MeterRunner::~MeterRunner() {
  for (Meter& meter : meters_) meter.plugin->exports().dllshutdown(meter.id);
  meters_.clear();
  plugins_.clear();
}

bool MeterRunner::Call(size_t index, uint64_t now_ms) {
  Meter& meter = meters_[index];
  const char* text = meter.function(meter.id);
  // Counted from now_ms, not from the old due time, so missed calls are not made up: with an
  // interval of 1000, a meter due at 5000 but called at 5300 is next due at 6300.
  meter.next_due = now_ms + static_cast<uint64_t>(meter.definition.interval_ms);
  std::string value = text == nullptr ? "" : text;
  // The first call counts as a change even when the text is empty.
  const bool changed = !meter.called || value != meter.text;
  meter.called = true;
  meter.text = std::move(value);
  return changed;
}

std::vector<size_t> MeterRunner::CallDue(uint64_t now_ms) {
  std::vector<size_t> changed;
  for (size_t i = 0; i < meters_.size(); ++i) {
    if (meters_[i].held) continue;
    if (!meters_[i].called || now_ms >= meters_[i].next_due) {
      if (Call(i, now_ms)) changed.push_back(i);
    }
  }
  return changed;
}

uint64_t MeterRunner::NextDue() const {
  uint64_t next = UINT64_MAX;
  // A meter not called yet counts as due at 0, which means at once. With no meters, or all of them
  // held, the result stays UINT64_MAX.
  for (const Meter& meter : meters_) {
    if (!meter.held) next = std::min(next, meter.called ? meter.next_due : 0);
  }
  return next;
}

std::vector<size_t> MeterRunner::TakeRedrawRequests() {
  std::vector<size_t> indexes;
  // The qualifier picks the free function; without it the member would call itself.
  for (intptr_t window : host::TakeRedrawRequests()) {
    if (window >= 1 && static_cast<size_t>(window) <= meters_.size()) {
      indexes.push_back(static_cast<size_t>(window - 1));
    }
  }
  return indexes;
}

void MeterRunner::Configure(size_t index) {
  Meter& meter = meters_[index];
  if (meter.plugin->exports().source_configure != nullptr) {
    meter.plugin->exports().source_configure(meter.id, meter.definition.function.c_str());
  }
  // Runs even when the plug-in offers no source_configure.
  SaveSettings(index);
}

void MeterRunner::ConfigurePlugin(size_t index) {
  if (meters_[index].plugin->exports().configure != nullptr) {
    meters_[index].plugin->exports().configure();
  }
}

void MeterRunner::RunAction(size_t index, intptr_t action_id) {
  if (meters_[index].plugin->exports().action != nullptr) {
    meters_[index].plugin->exports().action(0, action_id, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

void MeterRunner::SaveSettings(size_t index) {
  Meter& meter = meters_[index];
  meter.plugin->exports().src_save_settings(meter.id, settings_path_.c_str(),
                                            meter.definition.name.c_str());
}

}  // namespace host
