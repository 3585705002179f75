/*
 * Answers terminal queries through isatty and ioctl, and keeps standard input unbuffered and
 * unechoed for the lifetime of a SingleKeyMode.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool IsTerminal(int fd) { return isatty(fd) != 0; }

std::pair<size_t, size_t> TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {0, 0};
  return {size.ws_row, size.ws_col};
}

struct SingleKeyMode::Saved {
  termios settings{};
};

SingleKeyMode::SingleKeyMode() {
  auto saved = std::make_unique<Saved>();
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved->settings) != 0) return;
  termios raw = saved->settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both zero, a read returns at once, giving 0 bytes when no key waits.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Kept only if the change succeeded, so the destructor otherwise restores nothing.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) saved_ = std::move(saved);
}

SingleKeyMode::~SingleKeyMode() {
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

}  // namespace platform
