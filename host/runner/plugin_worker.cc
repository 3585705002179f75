#include "host/runner/plugin_worker.h"

#include <future>

namespace host {

PluginWorker::PluginWorker(bool own_thread) {
  // The host's signals stay unblocked: the kernel hands them to the main thread, which waits for
  // them, and children forked in a call get no blocked mask from here.
  if (own_thread && ended_pipe_.ok()) thread_ = std::thread([this] { Loop(); });
}

PluginWorker::~PluginWorker() { Finish(-1); }

void PluginWorker::Post(std::function<void()> call) {
  if (!thread_.joinable()) {
    call();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_one();
}

void PluginWorker::Run(const std::function<void()>& call) {
  if (!thread_.joinable()) {
    call();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  Post([&] {
    call();
    done.set_value();
  });
  finished.wait();
}

bool PluginWorker::Finish(int timeout_ms) {
  if (!thread_.joinable()) return true;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    posted_.notify_one();
    if (timeout_ms < 0) ended_.wait(lock, [this] { return ended_flag_; });
  }
  if (timeout_ms >= 0) {
    if (!ended_pipe_.Wait(timeout_ms)) {
      // A thread left to itself may still write its byte: its pipe stays open with it.
      thread_.detach();
      return false;
    }
  }
  thread_.join();
  return true;
}

void PluginWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return finishing_ || !calls_.empty(); });
    if (calls_.empty()) break;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call();
    lock.lock();
  }
  ended_flag_ = true;
  ended_.notify_all();
  ended_pipe_.Wake();
}

}  // namespace host
