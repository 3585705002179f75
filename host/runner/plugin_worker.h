// The thread that makes every call into one plug-in library. A plug-in is written for a single
// calling thread, so its calls run one at a time, in the order they were posted; a slow call
// holds back only the calls into the same library.
#ifndef HOST_RUNNER_PLUGIN_WORKER_H_
#define HOST_RUNNER_PLUGIN_WORKER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/wake_pipe.h"

namespace host {

class PluginWorker {
 public:
  // Without a thread of its own every call runs at once on the caller's thread (the one-shot
  // commands, whose dialogs stay on the main thread).
  explicit PluginWorker(bool own_thread);
  // Finish without a time limit.
  ~PluginWorker();
  PluginWorker(const PluginWorker&) = delete;
  PluginWorker& operator=(const PluginWorker&) = delete;

  void Post(std::function<void()> call);
  // Posts the call and waits until it has run.
  void Run(const std::function<void()>& call);
  // Runs what is posted, then ends the thread. False when that took longer than timeout_ms (< 0:
  // no limit): the thread is then left to itself, and this object and the library it calls
  // must stay alive until the process ends.
  bool Finish(int timeout_ms);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> calls_;
  bool finishing_ = false;
  bool ended_flag_ = false;
  // The thread writes a byte here when it ends. A timed Finish waits on it, whose relative
  // time-out no reading of a clock can move, unlike a condition variable's deadline.
  platform::WakePipe ended_pipe_;
  std::thread thread_;
};

}  // namespace host

#endif  // HOST_RUNNER_PLUGIN_WORKER_H_
