// Runs the meters of a host folder: loads each plug-in once, creates the meters in the host's
// order of calls (dllstartup, src_load_settings), calls each on its own interval, and shuts them
// down (dllshutdown, unload) when it goes.
#ifndef HOST_METER_RUNNER_H_
#define HOST_METER_RUNNER_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/plugin_loader.h"

namespace host {

struct RunnerOptions {
  std::string host_folder;
  std::string plugin_folder;
  intptr_t state_answer = 1;  // the answer to message 39999
};

// "tvguide" and "news" name the plug-ins of the plug-in folder; anything else is a path.
std::string PluginPath(const std::string& plugin, const std::string& plugin_folder);

// Points the registry's DirPath at the host folder, as the host does when installed there;
// false when the registry file cannot be written or does not read back the folder.
bool RegisterHostFolder(const std::string& host_folder);

class MeterRunner {
 public:
  // nullopt with a message when a plug-in cannot be loaded or lacks the meter's function.
  static std::unique_ptr<MeterRunner> Start(const RunnerOptions& options,
                                            const std::vector<MeterDefinition>& meters,
                                            std::string* error);
  ~MeterRunner();
  MeterRunner(const MeterRunner&) = delete;
  MeterRunner& operator=(const MeterRunner&) = delete;

  size_t size() const { return meters_.size(); }
  const MeterDefinition& definition(size_t index) const { return meters_[index].definition; }
  // The meter's last text, Windows-1252, as the plug-in returned it.
  const std::string& text(size_t index) const { return meters_[index].text; }
  bool called(size_t index) const { return meters_[index].called; }

  // Calls the meter now; true when its text changed.
  bool Call(size_t index, uint64_t now_ms);
  // Calls every meter whose interval has passed; the indexes whose text changed.
  std::vector<size_t> CallDue(uint64_t now_ms);
  // The earliest time a meter is due.
  uint64_t NextDue() const;
  // A held meter is neither called by CallDue nor counted by NextDue.
  void SetHeld(size_t index, bool held) { meters_[index].held = held; }
  // Brings the meter's next call forward to due_ms when it lies later.
  void CallBy(size_t index, uint64_t due_ms) {
    meters_[index].next_due = std::min(meters_[index].next_due, due_ms);
  }
  // Meters whose plug-in asked for a redraw since the last call.
  std::vector<size_t> TakeRedrawRequests();

  // source_configure, then src_save_settings of the meter.
  void Configure(size_t index);
  // configure() of the meter's plug-in.
  void ConfigurePlugin(size_t index);
  // action with 5001 as the second value, when the plug-in offers actions.
  void RunAction(size_t index, intptr_t action_id);
  void SaveSettings(size_t index);

  // Monotonic milliseconds.
  static uint64_t NowMs();

 private:
  struct Meter {
    MeterDefinition definition;
    LoadedPlugin* plugin = nullptr;
    MeterFunctionFn function = nullptr;
    int32_t id = 0;
    intptr_t window = 0;
    uint64_t next_due = 0;
    bool called = false;
    bool held = false;
    std::string text;
  };
  MeterRunner() = default;

  std::string settings_path_;
  std::map<std::string, std::unique_ptr<LoadedPlugin>> plugins_;  // by path
  std::vector<Meter> meters_;
};

}  // namespace host

#endif  // HOST_METER_RUNNER_H_
