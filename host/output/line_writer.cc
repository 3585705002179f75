/*
 * Passes text from a caller to one writing thread through a single slot under a mutex: Put fills
 * the slot, the thread empties it and writes with the lock released, so a blocked write does not
 * hold up Put. Both sides hold the state by shared_ptr, which keeps it alive for a thread that
 * Finish has detached. A failed write or the finishing flag ends the loop, and the wake-up then
 * sent through the pipe is what Finish waits for.
 */
#include "host/output/line_writer.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/descriptors.h"
#include "platform/wake_pipe.h"

namespace host {

struct LineWriter::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::mutex mutex;
  std::condition_variable posted;
  std::optional<std::string> pending;
  bool finishing = false;
  int error = 0;
  // The thread writes a byte here when it ends, after a failed write or when told to finish.
  // Its wait has a relative time-out that no setting of a clock can move.
  platform::WakePipe ended_pipe;
};

LineWriter::LineWriter(int fd) : state_(std::make_shared<State>()) {
  thread_ = std::thread([state = state_, fd] {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
      state->posted.wait(lock, [&] { return state->finishing || state->pending; });
      // Finishing alone does not end the loop: a text still in the slot is written first.
      if (!state->pending) break;
      const std::string text = std::move(*state->pending);
      // A moved-from optional still holds a value; without the reset the next wait would pass at
      // once.
      state->pending.reset();
      lock.unlock();
      const int error = platform::WriteAll(fd, text);
      lock.lock();
      if (error != 0) {
        state->error = error;
        break;
      }
    }
    state->ended_pipe.Wake();
  });
}

LineWriter::~LineWriter() { Finish(100); }

void LineWriter::Put(std::string text) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->finishing || state_->error != 0) return;
    state_->pending = std::move(text);
  }
  state_->posted.notify_one();
}

int LineWriter::failed_fd() const { return state_->ended_pipe.read_fd(); }

int LineWriter::error() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->error;
}

bool LineWriter::Finish(int timeout_ms) {
  if (!thread_.joinable()) return true;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->finishing = true;
  }
  state_->posted.notify_one();
  if (!state_->ended_pipe.Wait(timeout_ms)) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace host
