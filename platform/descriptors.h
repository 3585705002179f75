// Descriptors of open files, pipes and sockets: waiting for them, reading and writing them.
#ifndef PLATFORM_DESCRIPTORS_H_
#define PLATFORM_DESCRIPTORS_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// One descriptor to wait for. fd < 0 is never ready.
struct Watch {
  int fd = -1;
  // Wait for data to read; without it only an error or a closed far end is reported (a pipe
  // whose reader went away).
  bool for_reading = true;
  // Filled in by WaitFor:
  bool readable = false;  // data, or the end of it, to read
  bool woken = false;     // anything at all: readable, an error, a hang-up, an invalid descriptor
};

// Waits at most timeout_ms (< 0: no limit) for any of the watches; the number of those woken,
// 0 on time-out, < 0 when the wait was interrupted or failed.
int WaitFor(std::span<Watch> watches, int timeout_ms);

// Waits for fd to turn readable; a wait interrupted by a signal goes on with the whole time.
// False on time-out or failure.
bool WaitReadable(int fd, int timeout_ms);

struct ReadResult {
  size_t bytes = 0;
  // The end of the data, or a failure other than an interruption or "try again".
  bool ended = false;
};
ReadResult ReadSome(int fd, char* buffer, size_t size);

// Writes all of text, going on after interruptions; 0, or the errno of the failure.
int WriteAll(int fd, std::string_view text);

// Whether fd is an open descriptor.
bool IsOpen(int fd);

}  // namespace platform

#endif  // PLATFORM_DESCRIPTORS_H_
