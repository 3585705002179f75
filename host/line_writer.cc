/*
 * Writes texts to a file descriptor on a thread of its own, so that Put does not wait for a slow
 * reader. Put leaves a text in pending and the thread takes it from there; a text not yet taken is
 * replaced by the next one. A failed write or Finish ends the thread, which then makes ended_pipe
 * readable.
 */
#include "host/line_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace host {

// Owned jointly by the writer and its thread: after a timed-out Finish the detached thread may
// still be inside write, and it needs the mutex and the pipe even when the LineWriter is gone.
struct LineWriter::State {
  State() {
    if (pipe2(ended_pipe, O_CLOEXEC | O_NONBLOCK) != 0) ended_pipe[0] = ended_pipe[1] = -1;
  }
  ~State() {
    for (int fd : ended_pipe) {
      if (fd >= 0) close(fd);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::mutex mutex;
  std::condition_variable posted;
  std::optional<std::string> pending;
  bool finishing = false;
  int error = 0;
  // The thread writes a byte here when it ends, after a failed write or when told to finish.
  // Waited on with poll, whose relative time-out no setting of a clock can move.
  int ended_pipe[2];
};

namespace {

// 0, or the errno of the failure.
int WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    written += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

LineWriter::LineWriter(int fd) : state_(std::make_shared<State>()) {
  thread_ = std::thread([state = state_, fd] {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
      state->posted.wait(lock, [&] { return state->finishing || state->pending; });
      // Tests pending, not finishing, so a text posted just before Finish is still written before
      // the thread ends.
      if (!state->pending) break;
      const std::string text = std::move(*state->pending);
      state->pending.reset();
      // Were the lock kept during the write, Put and error() would block for as long as the write
      // does.
      lock.unlock();
      const int error = WriteAll(fd, text);
      lock.lock();
      if (error != 0) {
        state->error = error;
        break;
      }
    }
    const char byte = 1;
    static_cast<void>(write(state->ended_pipe[1], &byte, 1));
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

int LineWriter::failed_fd() const { return state_->ended_pipe[0]; }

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
  // The byte is polled but not read, so failed_fd() stays readable afterwards.
  pollfd ended{state_->ended_pipe[0], POLLIN, 0};
  int ready;
  do {
    ready = poll(&ended, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace host
