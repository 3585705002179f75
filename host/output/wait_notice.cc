/*
 * Runs a thread that rewrites one terminal line each second until the destructor sets done_ under
 * the mutex, wakes the thread and joins it. Without a terminal no thread starts and the destructor
 * returns at once.
 */
#include "host/output/wait_notice.h"

#include <chrono>
#include <cstdio>

#include "platform/descriptors.h"
#include "platform/terminal.h"

namespace host {

WaitNotice::WaitNotice(std::string what) : what_(std::move(what)) {
  if (platform::IsTerminal(platform::kStandardError)) thread_ = std::thread([this] { Run(); });
}

WaitNotice::~WaitNotice() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  done_changed_.notify_all();
  thread_.join();
  if (shown_) {
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }
}

void WaitNotice::Run() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  for (int seconds = 1;; ++seconds) {
    // Each deadline counts from start, so the time spent printing does not add up over the
    // seconds.
    if (done_changed_.wait_until(lock, start + std::chrono::seconds(seconds),
                                 [this] { return done_; })) {
      return;
    }
    std::fprintf(stderr, "\rmeterhost: waiting for %s (%d s)", what_.c_str(), seconds);
    std::fflush(stderr);
    shown_ = true;
  }
}

}  // namespace host
