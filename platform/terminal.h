// The terminal the host's views and keys go through.
#ifndef PLATFORM_TERMINAL_H_
#define PLATFORM_TERMINAL_H_

#include <cstddef>
#include <memory>
#include <utility>

namespace platform {

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);

// The rows and columns of the terminal that fd is, or {0, 0}.
std::pair<size_t, size_t> TerminalSize(int fd);

// Puts the terminal of standard input into single-key mode (no line editing, no echo, reads
// that do not wait) for the scope; does nothing when standard input is no terminal.
class SingleKeyMode {
 public:
  SingleKeyMode();
  ~SingleKeyMode();
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

 private:
  struct Saved;  // the settings to put back
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform

#endif  // PLATFORM_TERMINAL_H_
