#include "host/runner/run_loop.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/descendants.h"
#include "platform/descriptors.h"
#include "platform/host_signals.h"
#include "platform/terminal.h"

namespace host {
namespace {

// How long an ending host waits for a plug-in's call still running.
constexpr int kShutdownWaitMs = 500;

// What woke the loop; true when it is to end.
bool HandleWake(MeterRunner& runner, const LoopOptions& options, const platform::Watch& signals,
                const platform::Watch* input, const platform::Watch* output, bool& input_open) {
  if (output != nullptr && output->woken) return true;  // an error, a hang-up, a closed descriptor
  if (signals.readable) {
    while (const std::optional<platform::HostSignal> caught = platform::TakeHostSignal()) {
      if (*caught != platform::HostSignal::kCallAgain) return true;
      // The texts come back through the next round, as soon as the calls have run.
      for (size_t index : options.call_on_usr1) runner.Request(index);
    }
  }
  if (input != nullptr && input->woken) {
    char buffer[256];
    const platform::ReadResult got =
        platform::ReadSome(platform::kStandardInput, buffer, sizeof buffer);
    if (got.ended) {
      if (options.end_with_input) return true;
      input_open = false;
    } else if (got.bytes > 0 && options.quit_key &&
               std::find(buffer, buffer + got.bytes, 'q') != buffer + got.bytes) {
      return true;
    }
  }
  return false;
}

}  // namespace

void InstallSignalHandlers() { platform::CatchHostSignals(); }

int EndRun(std::unique_ptr<MeterRunner> runner, int code) {
  const bool clean = runner->Shutdown(kShutdownWaitMs);
  if (clean) {
    runner.reset();
  } else {
    // A plug-in is still inside a call: nothing of it may be unloaded or destroyed under it.
    static_cast<void>(runner.release());
  }
  EndDescendants();
  if (!clean) {
    std::fflush(nullptr);
    platform::ExitNow(code);
  }
  return code;
}

void AdoptDescendants() { platform::AdoptDescendants(); }

void EndDescendants() { platform::EndDescendants(); }

int RunLoop(MeterRunner& runner, const LoopOptions& options) {
  InstallSignalHandlers();
  std::optional<platform::SingleKeyMode> terminal;
  if (options.quit_key) terminal.emplace();
  const uint64_t started = MeterRunner::NowMs();
  bool input_open = options.end_with_input || options.quit_key;

  for (;;) {
    const uint64_t now = MeterRunner::NowMs();
    if (options.run_for_ms != 0 && now - started >= options.run_for_ms) return 0;
    std::vector<size_t> changed = runner.CallDue(now);
    for (size_t index : runner.TakeRedrawRequests()) {
      if (std::find(changed.begin(), changed.end(), index) == changed.end()) {
        changed.push_back(index);
      }
    }
    if (options.on_round && !options.on_round(changed)) return 0;

    const uint64_t next = runner.NextDue();
    uint64_t wait = next > now ? next - now : 0;
    if (options.run_for_ms != 0) wait = std::min(wait, options.run_for_ms - (now - started));
    wait = std::min<uint64_t>(wait, 60000);

    // Standard output is polled for nothing: poll still reports its reader gone.
    platform::Watch fds[5] = {{platform::HostSignalFd()}, {runner.wake_fd()}, {options.end_fd}};
    size_t count = 3;
    platform::Watch* input = nullptr;
    platform::Watch* output = nullptr;
    if (input_open) {
      input = &fds[count++];
      *input = {platform::kStandardInput};
    }
    if (options.end_with_output) {
      output = &fds[count++];
      *output = {platform::kStandardOutput, false};
    }
    if (platform::WaitFor(std::span(fds, count), static_cast<int>(wait)) <= 0) continue;
    if (fds[2].woken) return 0;
    if (HandleWake(runner, options, fds[0], input, output, input_open)) return 0;
  }
}

}  // namespace host
