// The signals a long-running host answers, caught into a pipe that its loop waits on.
#ifndef PLATFORM_HOST_SIGNALS_H_
#define PLATFORM_HOST_SIGNALS_H_

#include <optional>

namespace platform {

enum class HostSignal {
  kEnd,        // an interrupt, a termination or a hang-up
  kCallAgain,  // the user's first signal: call the meters asked for at once
};

// Catches the signals (the handlers restart interrupted calls) and ignores a broken pipe, so
// that a write to a reader that went away fails instead of ending the process. Call before
// plug-ins start children; calling again is harmless.
void CatchHostSignals();

// Readable while a caught signal waits to be taken; -1 before CatchHostSignals succeeded.
int HostSignalFd();

// The next signal caught, in order, or nullopt when none waits.
std::optional<HostSignal> TakeHostSignal();

}  // namespace platform

#endif  // PLATFORM_HOST_SIGNALS_H_
