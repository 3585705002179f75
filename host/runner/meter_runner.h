// Runs the meters of a host folder: loads each plug-in once, creates the meters in the host's
// order of calls (dllstartup, src_load_settings), calls each on its own interval, and shuts them
// down (dllshutdown, unload) when it goes. Every call into a library runs on that library's
// worker, in order; the runner itself is used from one thread.
#ifndef HOST_RUNNER_METER_RUNNER_H_
#define HOST_RUNNER_METER_RUNNER_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/runner/plugin_loader.h"
#include "host/setup/host_settings.h"

namespace host {

struct RunnerOptions {
  std::string host_folder;
  std::string plugin_folder;
  intptr_t state_answer = 1;  // the answer to message 39999
  // Each plug-in library gets a thread of its own for its calls, so a slow call of one never
  // holds up the meters of another or the loop's keys and signals (the long-running modes).
  // Without, every call runs on the caller's thread.
  bool threaded = false;
};

// "tvguide" and "news" name the plug-ins of the plug-in folder; anything else is a path.
std::string PluginPath(const std::string& plugin, const std::string& plugin_folder);

// The registry file this process hands to the plug-ins: $HOST_REGISTRY as the user set it, else
// registry.ini in the host folder, so that hosts on different folders never share one. Set as
// HOST_REGISTRY before any plug-in loads.
std::string HostRegistryPath(const std::string& host_folder);

// Points the registry's DirPath at the host folder, as the host does when installed there, and
// hands that registry to the plug-ins. The file is written only when it does not name the folder
// yet. False when it cannot be written or does not read back the folder.
bool RegisterHostFolder(const std::string& host_folder);

// What to tell the user when RegisterHostFolder failed.
std::string RegistryProblem();

class CallResults;
class PluginWorker;

class MeterRunner {
 public:
  // nullptr with a message when a plug-in cannot be loaded or lacks the meter's function.
  static std::unique_ptr<MeterRunner> Start(const RunnerOptions& options,
                                            const std::vector<MeterDefinition>& meters,
                                            std::string* error);
  // Shutdown without a time limit, unless it ran.
  ~MeterRunner();
  MeterRunner(const MeterRunner&) = delete;
  MeterRunner& operator=(const MeterRunner&) = delete;

  size_t size() const { return meters_.size(); }
  const MeterDefinition& definition(size_t index) const { return meters_[index].definition; }
  // The meter's last text, Windows-1252, as the plug-in returned it.
  const std::string& text(size_t index) const { return meters_[index].text; }
  bool called(size_t index) const { return meters_[index].called; }

  // Calls the meter now and waits for it; true when its text changed.
  bool Call(size_t index, uint64_t now_ms);
  // A call of the meter as soon as its library is free, its text taken by CallDue; a meter in a
  // call is called once more after it.
  void Request(size_t index);
  // Starts the call of every meter whose interval has passed and that is not in a call, then
  // takes the texts of the calls that have finished: the indexes whose text changed. Without
  // threads every call has finished by then.
  std::vector<size_t> CallDue(uint64_t now_ms);
  // The earliest time a meter is due; meters in a call are not due.
  uint64_t NextDue() const;
  // A held meter is neither called by CallDue nor counted by NextDue.
  void SetHeld(size_t index, bool held) { meters_[index].held = held; }
  // Brings the meter's next call forward to due_ms when it lies later.
  void CallBy(size_t index, uint64_t due_ms) {
    meters_[index].next_due = std::min(meters_[index].next_due, due_ms);
  }
  // Meters whose plug-in asked for a redraw since the last call.
  std::vector<size_t> TakeRedrawRequests();
  // Readable when a call has finished or a plug-in asked for a redraw.
  int wake_fd() const;

  // source_configure, then src_save_settings of the meter.
  void Configure(size_t index);
  // configure() of the meter's plug-in.
  void ConfigurePlugin(size_t index);
  // action with 5001 as the second value, when the plug-in offers actions.
  void RunAction(size_t index, intptr_t action_id);
  void SaveSettings(size_t index);

  // dllshutdown of every meter, then the libraries are unloaded. False when a library was still
  // in a call after timeout_ms (< 0: no limit): that library stays loaded with its thread, and
  // the process must end without unloading anything (EndProcess).
  bool Shutdown(int timeout_ms);

  // Monotonic milliseconds.
  static uint64_t NowMs();

 private:
  struct Library {
    std::unique_ptr<PluginWorker> worker;
    std::unique_ptr<LoadedPlugin> plugin;
    ~Library();
  };
  struct Meter {
    MeterDefinition definition;
    Library* library = nullptr;
    MeterFunctionFn function = nullptr;
    int32_t id = 0;
    intptr_t window = 0;
    uint64_t next_due = 0;
    bool started = false;  // dllstartup ran
    bool called = false;
    bool in_call = false;     // a posted call has not reported back
    bool call_again = false;  // requested while in a call
    uint64_t serial = 0;      // of the latest call; an older one's text is stale
    bool held = false;
    std::string text;
  };
  MeterRunner() = default;
  // Posts a call of the meter to its library.
  void Post(size_t index, uint64_t now_ms);
  Library* OpenLibrary(const std::string& path, bool threaded, std::string* error);

  std::string settings_path_;
  std::map<std::string, std::unique_ptr<Library>> libraries_;  // by path
  std::vector<Meter> meters_;
  std::shared_ptr<CallResults> results_;
  bool shut_down_ = false;
  bool clean_ = true;
};

}  // namespace host

#endif  // HOST_RUNNER_METER_RUNNER_H_
