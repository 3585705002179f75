// A pipe that one thread, or a signal handler, writes a byte into to wake another that waits
// for it to turn readable: a wait whose relative time-out no setting of a clock can move, and
// that can be waited for together with other descriptors.
#ifndef PLATFORM_WAKE_PIPE_H_
#define PLATFORM_WAKE_PIPE_H_

#include <optional>

namespace platform {

class WakePipe {
 public:
  // Both ends close-on-exec and non-blocking; ok() is false when the pipe cannot be made.
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool ok() const { return read_fd_ >= 0; }
  // The end to wait on; -1 without a pipe.
  int read_fd() const { return read_fd_; }
  // Writes one byte; safe in a signal handler, and keeps errno. A full pipe wakes already.
  void Wake(unsigned char byte = 1) const;
  // The next byte written, or nullopt when none is waiting.
  std::optional<unsigned char> TakeByte() const;
  // Reads away every byte waiting.
  void Drain() const;
  // Waits at most timeout_ms (< 0: no limit) for a byte; false on time-out.
  bool Wait(int timeout_ms) const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_WAKE_PIPE_H_
