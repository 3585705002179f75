/*
 * Turns signals into bytes in a pipe, so that they can be polled for and handled outside the
 * signal handler. CatchHostSignals has to succeed first: until then HostSignalFd gives -1 and
 * TakeHostSignal gives nothing.
 */
#include "platform/host_signals.h"

#include <signal.h>

#include <csignal>

#include "platform/wake_pipe.h"

namespace platform {
namespace {

// Made on the first call and never destroyed: a handler may write into it until the end.
WakePipe* g_signal_pipe = nullptr;

void OnSignal(int signal_number) {
  if (g_signal_pipe != nullptr) g_signal_pipe->Wake(static_cast<unsigned char>(signal_number));
}

}  // namespace

void CatchHostSignals() {
  if (g_signal_pipe == nullptr) {
    auto* made = new WakePipe();
    if (!made->ok()) {
      delete made;
      return;
    }
    // Set before the handlers are installed, so a signal that arrives at once finds the pipe.
    g_signal_pipe = made;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  // A write to a pipe whose reader is gone now fails with EPIPE and no longer ends the process.
  signal(SIGPIPE, SIG_IGN);
}

int HostSignalFd() { return g_signal_pipe != nullptr ? g_signal_pipe->read_fd() : -1; }

std::optional<HostSignal> TakeHostSignal() {
  if (g_signal_pipe == nullptr) return std::nullopt;
  const std::optional<unsigned char> code = g_signal_pipe->TakeByte();
  if (!code) return std::nullopt;
  // Of the four signals caught, SIGINT, SIGTERM and SIGHUP all read as kEnd.
  return *code == SIGUSR1 ? HostSignal::kCallAgain : HostSignal::kEnd;
}

}  // namespace platform
