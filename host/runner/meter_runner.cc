/*
 * Loads the plug-ins, starts their meters and keeps each meter's latest text. Calls into a library
 * go through its worker: Run where the caller needs the outcome before it goes on, Post where the
 * loop must not wait. A posted call leaves its text in CallResults and wakes the loop through a
 * pipe; the next CallDue takes it over and reports which meters changed. Start has to come first,
 * and Shutdown ends the workers and drops the meters, after which no meter index is valid.
 */
#include "host/runner/meter_runner.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "host/runner/host_callback.h"
#include "host/runner/plugin_worker.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/wake_pipe.h"

namespace host {
namespace {

constexpr char kHostKey[] = "Software\\Serious Samurize\\General";
constexpr char kRegistryFileName[] = "registry.ini";

// The size test keeps the root folder: "/opt/host//" becomes "/opt/host", while "/" stays "/".
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// Any name but these two is taken as the path of the library itself.
std::string PluginPath(const std::string& plugin, const std::string& plugin_folder) {
  if (plugin == "tvguide") return plugin_folder + "/Lumorav2.1.so";
  if (plugin == "news") return plugin_folder + "/Rendel2.so";
  return plugin;
}

std::string HostRegistryPath(const std::string& host_folder) {
  // Read before this process sets its own value.
  static const std::string user_registry = [] {
    const char* path = std::getenv("HOST_REGISTRY");
    return std::string(path != nullptr ? path : "");
  }();
  // A variable that is set but empty counts as unset, and the file then lies in the host folder.
  if (!user_registry.empty()) return user_registry;
  return WithoutTrailingSlash(host_folder) + "/" + kRegistryFileName;
}

bool RegisterHostFolder(const std::string& host_folder) {
  const std::string registry = HostRegistryPath(host_folder);
  // The plug-ins read the variable at their library start, which comes after this. No other
  // thread reads the environment yet.
  if (const char* current = std::getenv("HOST_REGISTRY");
      current == nullptr || registry != current) {
    platform::SetEnvironment("HOST_REGISTRY", registry);
  }
  const std::string folder = WithoutTrailingSlash(host_folder);
  // Unchanged, the file is left alone: a full disk or a read-only home then stops nothing.
  if (platform::ReadProfileString(registry, kHostKey, "DirPath", "", 4096) == folder) return true;
  const size_t slash = registry.find_last_of('/');
  // Nothing to create for a bare file name or a file directly under the root.
  if (slash != std::string::npos && slash > 0) {
    platform::NativeFiles().CreateDirectories(registry.substr(0, slash));
  }
  // Reading the value back catches a write that reported success but left something else in the
  // file.
  return platform::WriteProfileString(registry, kHostKey, "DirPath", folder) &&
         platform::ReadProfileString(registry, kHostKey, "DirPath", "", 4096) == folder;
}

std::string RegistryProblem() {
  return "cannot write or read back the registry file " + platform::RegistryFilePath() +
         ", where the TV guide finds its host folder (set HOST_REGISTRY to a file that can be "
         "written, such as one in $XDG_RUNTIME_DIR)";
}

uint64_t MeterRunner::NowMs() { return platform::NativeTicks().NowMs(); }

// Finished calls, handed from the libraries' threads to the loop, and the pipe that wakes it.
class CallResults {
 public:
  // serial is the meter's counter at the time of posting; CallDue compares it with the present one
  // to tell a current text from an outdated one.
  struct Result {
    size_t index;
    uint64_t serial;
    std::string text;
  };
  CallResults() = default;
  CallResults(const CallResults&) = delete;
  CallResults& operator=(const CallResults&) = delete;

  int wake_fd() const { return pipe_.read_fd(); }
  void Add(Result result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back(std::move(result));
    }
    Wake();
  }
  // The redraw listener calls this without adding a result, so a wake-up may find nothing to take.
  void Wake() { pipe_.Wake(0); }
  // The pipe is drained first: a result added meanwhile still leaves its wake-up behind.
  std::vector<Result> Take() {
    pipe_.Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Result> taken;
    taken.swap(results_);
    return taken;
  }

 private:
  platform::WakePipe pipe_;
  std::mutex mutex_;
  std::vector<Result> results_;
};

MeterRunner::Library::~Library() {
  // The thread ends before its library goes.
  worker.reset();
  plugin.reset();
}

// Loads each path once, so meters of the same plug-in share one library and one worker. The
// callback is set before init, so that it is in place should the plug-in call the host while
// initialising.
MeterRunner::Library* MeterRunner::OpenLibrary(const std::string& path, bool threaded,
                                               std::string* error) {
  auto& library = libraries_[path];
  if (library) return library.get();
  library = std::make_unique<Library>();
  library->worker = std::make_unique<PluginWorker>(threaded);
  std::optional<LoadedPlugin> opened;
  library->worker->Run([&] {
    opened = LoadedPlugin::Open(path, error);
    if (!opened) return;
    opened->exports().sethostcallback(HostWindowProcedure());
    opened->exports().init();
  });
  if (!opened) return nullptr;
  library->plugin = std::make_unique<LoadedPlugin>(std::move(*opened));
  return library.get();
}

std::unique_ptr<MeterRunner> MeterRunner::Start(const RunnerOptions& options,
                                                const std::vector<MeterDefinition>& meters,
                                                std::string* error) {
  std::unique_ptr<MeterRunner> runner(new MeterRunner);
  runner->settings_path_ = SettingsPath(options.host_folder);
  runner->results_ = std::make_shared<CallResults>();
  SetHostAnswers(options.state_answer, options.host_folder);
  // The TV guide finds the host folder only through the registry; the news plug-in asks the
  // host, so a news-only host runs where the registry cannot be written.
  const bool needs_registry =
      std::any_of(meters.begin(), meters.end(),
                  [](const MeterDefinition& meter) { return meter.plugin != "news"; });
  if (needs_registry && !RegisterHostFolder(options.host_folder)) {
    *error = RegistryProblem();
    return nullptr;
  }
  // Called on a plug-in's thread with the lock of the host answers held, so it must do no more
  // than wake the loop: taking the redraw requests from here would deadlock. It holds its own
  // share of the results and does not depend on the runner's lifetime.
  SetRedrawListener([results = runner->results_] { results->Wake(); });

  // Every function is looked up before the first meter is started, so a wrong name in the last
  // definition fails without a dllstartup call.
  for (const MeterDefinition& definition : meters) {
    const std::string path = PluginPath(definition.plugin, options.plugin_folder);
    Library* library = runner->OpenLibrary(path, options.threaded, error);
    if (library == nullptr) return nullptr;
    Meter meter;
    meter.definition = definition;
    meter.library = library;
    library->worker->Run(
        [&] { meter.function = library->plugin->MeterFunction(definition.function); });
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
    // Handles start at 1: the meter at index 0 gets window 1. TakeRedrawRequests reverses this, so
    // meters_ must keep its order from here on.
    meter.window = static_cast<intptr_t>(i + 1);
    meter.library->worker->Run([&] {
      const PluginExports& exports = meter.library->plugin->exports();
      meter.id = exports.dllstartup(meter.window, 0);
      // Shutdown calls dllshutdown just for meters marked here, which matters when Start gives up
      // halfway.
      meter.started = true;
      exports.src_load_settings(meter.id, runner->settings_path_.c_str(),
                                meter.definition.name.c_str());
    });
  }
  return runner;
}

// Waits without a limit, unless Shutdown ran before; then this does nothing more.
MeterRunner::~MeterRunner() { Shutdown(-1); }

// Queues the dllshutdown calls first, then ends the workers one by one against a common deadline.
// With 500 ms, a first library that takes 300 leaves 200 for the second, and one reached after the
// deadline gets 0. A negative time-out waits without end. Later calls return the first outcome.
bool MeterRunner::Shutdown(int timeout_ms) {
  if (shut_down_) return clean_;
  shut_down_ = true;
  for (const Meter& meter : meters_) {
    if (!meter.started) continue;
    // Copies the function and the id, because the call may run after meters_ has been cleared.
    meter.library->worker->Post(
        [shutdown = meter.library->plugin->exports().dllshutdown, id = meter.id] { shutdown(id); });
  }
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(std::max(timeout_ms, 0));
  for (auto& [path, library] : libraries_) {
    const uint64_t now = NowMs();
    const int left = timeout_ms < 0 ? -1 : static_cast<int>(deadline > now ? deadline - now : 0);
    if (!library->worker->Finish(left)) {
      // Still inside the library: its thread, the library and what they use stay as they are.
      clean_ = false;
      // Gives up ownership without destroying, so that clearing the map below does not touch this
      // library.
      static_cast<void>(library.release());
    }
  }
  meters_.clear();
  libraries_.clear();
  if (clean_) SetRedrawListener(nullptr);
  return clean_;
}

// The next due time counts from the start of the call, not its end: posted at 10000 with an
// interval of 60000, the meter is due at 70000 however long the call takes. in_call stays set
// until CallDue takes the result, which keeps a slow meter from piling up calls.
void MeterRunner::Post(size_t index, uint64_t now_ms) {
  Meter& meter = meters_[index];
  meter.in_call = true;
  meter.call_again = false;
  meter.next_due = now_ms + static_cast<uint64_t>(meter.definition.interval_ms);
  // The call copies what it needs: it may outlive the runner in a library that is left running.
  meter.library->worker->Post([results = results_, function = meter.function, id = meter.id, index,
                               serial = ++meter.serial] {
    const char* text = function(id);
    // The text is copied on the worker's thread, before a later call into the plug-in can change
    // it. Null counts as an empty text.
    results->Add({index, serial, text == nullptr ? "" : text});
  });
}

// Blocks until the worker has run the call, and returns true for a first call even if the text is
// empty. If a call with serial 4 is still on its way, the counter goes to 5 here and CallDue drops
// the older text.
bool MeterRunner::Call(size_t index, uint64_t now_ms) {
  Meter& meter = meters_[index];
  ++meter.serial;  // a call still on its way reports a stale text
  std::string value;
  meter.library->worker->Run([&] {
    const char* text = meter.function(meter.id);
    value = text == nullptr ? "" : text;
  });
  meter.next_due = now_ms + static_cast<uint64_t>(meter.definition.interval_ms);
  const bool changed = !meter.called || value != meter.text;
  meter.called = true;
  meter.text = std::move(value);
  return changed;
}

// A call already running may have read its data before the request, so one more follows it.
// Several requests during one call still lead to a single repeat.
void MeterRunner::Request(size_t index) {
  if (meters_[index].in_call) {
    meters_[index].call_again = true;
  } else {
    Post(index, NowMs());
  }
}

// Posts the due calls before it collects, so a repeat asked for through call_again goes out in the
// next round. Held meters are passed over here, but Request still calls them.
std::vector<size_t> MeterRunner::CallDue(uint64_t now_ms) {
  for (size_t i = 0; i < meters_.size(); ++i) {
    const Meter& meter = meters_[i];
    if (!meter.held && !meter.in_call && (!meter.called || now_ms >= meter.next_due))
      Post(i, now_ms);
  }
  std::vector<size_t> changed;
  for (CallResults::Result& result : results_->Take()) {
    if (result.index >= meters_.size()) continue;
    Meter& meter = meters_[result.index];
    meter.in_call = false;
    if (meter.call_again) {
      meter.call_again = false;
      // Makes NextDue return 0, so the loop comes back without waiting, unless the meter is held.
      meter.next_due = 0;
    }
    // Checked after in_call is cleared: an outdated result still ends its call, and without that
    // the meter would not be posted again.
    if (result.serial != meter.serial) continue;
    if (!meter.called || result.text != meter.text) {
      if (std::find(changed.begin(), changed.end(), result.index) == changed.end()) {
        changed.push_back(result.index);
      }
    }
    meter.called = true;
    meter.text = std::move(result.text);
  }
  return changed;
}

// A meter not yet called is due at once, as 0. UINT64_MAX means that each meter is held or in a
// call, so no due time can end the wait and the loop depends on wake_fd or its own limit.
uint64_t MeterRunner::NextDue() const {
  uint64_t next = UINT64_MAX;
  for (const Meter& meter : meters_) {
    if (!meter.held && !meter.in_call) next = std::min(next, meter.called ? meter.next_due : 0);
  }
  return next;
}

int MeterRunner::wake_fd() const { return results_->wake_fd(); }

std::vector<size_t> MeterRunner::TakeRedrawRequests() {
  std::vector<size_t> indexes;
  // The qualifier is needed: the member's own name hides the free function and would make this
  // call itself.
  for (intptr_t window : host::TakeRedrawRequests()) {
    if (window >= 1 && static_cast<size_t>(window) <= meters_.size()) {
      indexes.push_back(static_cast<size_t>(window - 1));
    }
  }
  return indexes;
}

// The plug-in's dialog is optional, but the settings are saved either way, after the configure
// call has returned.
void MeterRunner::Configure(size_t index) {
  Meter& meter = meters_[index];
  meter.library->worker->Run([&] {
    const PluginExports& exports = meter.library->plugin->exports();
    if (exports.source_configure != nullptr) {
      exports.source_configure(meter.id, meter.definition.function.c_str());
    }
  });
  SaveSettings(index);
}

void MeterRunner::ConfigurePlugin(size_t index) {
  Library* library = meters_[index].library;
  library->worker->Run([&] {
    if (library->plugin->exports().configure != nullptr) library->plugin->exports().configure();
  });
}

void MeterRunner::RunAction(size_t index, intptr_t action_id) {
  Library* library = meters_[index].library;
  library->worker->Run([&] {
    if (library->plugin->exports().action != nullptr) {
      library->plugin->exports().action(0, action_id, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
  });
}

// Uses the same file and meter name as src_load_settings in Start, so that the next start finds
// what is saved here.
void MeterRunner::SaveSettings(size_t index) {
  Meter& meter = meters_[index];
  meter.library->worker->Run([&] {
    meter.library->plugin->exports().src_save_settings(meter.id, settings_path_.c_str(),
                                                       meter.definition.name.c_str());
  });
}

}  // namespace host
