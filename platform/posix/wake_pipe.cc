/*
 * Signals through a pipe: Wake writes a byte, Wait waits on the read end, TakeByte or Drain
 * empties it.
 */
#include "platform/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.h"

namespace platform {

WakePipe::WakePipe() {
  int ends[2];
  // O_NONBLOCK ends Drain's loop at an empty pipe and keeps Wake from blocking on a full one.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = ends[0];
  write_fd_ = ends[1];
}

WakePipe::~WakePipe() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void WakePipe::Wake(unsigned char byte) const {
  if (write_fd_ < 0) return;
  // write may change errno, which code interrupted by a signal handler could still need.
  const int saved = errno;
  // A full pipe drops this byte, but its unread ones keep the read end readable.
  [[maybe_unused]] const ssize_t ignored = write(write_fd_, &byte, 1);
  errno = saved;
}

std::optional<unsigned char> WakePipe::TakeByte() const {
  unsigned char byte = 0;
  if (read_fd_ < 0 || read(read_fd_, &byte, 1) != 1) return std::nullopt;
  return byte;
}

void WakePipe::Drain() const {
  if (read_fd_ < 0) return;
  char buffer[256];
  while (read(read_fd_, buffer, sizeof buffer) > 0) {
  }
}

bool WakePipe::Wait(int timeout_ms) const { return WaitReadable(read_fd_, timeout_ms); }

}  // namespace platform
