/*
 * Waits on, reads and writes plain file descriptors with poll, read and write. The waits only
 * report readiness; a read or write after them moves the bytes and folds errno into a small result
 * the caller can test.
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

int WaitFor(std::span<Watch> watches, int timeout_ms) {
  pollfd fixed[8];
  std::vector<pollfd> grown;
  pollfd* fds = fixed;
  if (watches.size() > std::size(fixed)) {
    grown.resize(watches.size());
    fds = grown.data();
  }
  for (size_t i = 0; i < watches.size(); ++i) {
    // A watch that is not for reading asks for no events, but poll still reports errors and
    // hang-ups on it, so woken can be set while readable stays false.
    fds[i] = {watches[i].fd, static_cast<short>(watches[i].for_reading ? POLLIN : 0), 0};
  }
  const int ready = poll(fds, static_cast<nfds_t>(watches.size()), timeout_ms);
  for (size_t i = 0; i < watches.size(); ++i) {
    // After a timeout or a failed poll every watch is cleared, so no flag of an earlier call
    // lingers.
    const short events = ready > 0 ? fds[i].revents : 0;
    watches[i].readable = (events & POLLIN) != 0;
    watches[i].woken = events != 0;
  }
  return ready;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd watch{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&watch, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

ReadResult ReadSome(int fd, char* buffer, size_t size) {
  const ssize_t got = read(fd, buffer, size);
  if (got > 0) return {static_cast<size_t>(got), false};
  // EINTR and EAGAIN give {0, false}, which leaves the caller free to try again; end of input and
  // other errors give {0, true}.
  return {0, got == 0 || (errno != EINTR && errno != EAGAIN)};
}

int WriteAll(int fd, std::string_view text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // A write that moves nothing would otherwise keep this loop turning forever.
    if (put == 0) return EIO;
    written += static_cast<size_t>(put);
  }
  return 0;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFL) >= 0; }

}  // namespace platform
